#version 410 core
// Motion reveal. red: moving parts with a soft fading trail; green: raw motion.
// A pixel counts as moving when about half of its 3 x 3 neighbourhood changed
// (the 0/1 change map of the first step; neighbours past the edge repeat the
// edge, as clamped reads of the pictures would).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D changeTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float decay;
uniform float warm;

void main()
{
	ivec2 last = textureSize(changeTex, 0) - 1;
	ivec2 centre = ivec2(gl_FragCoord.xy);
	float n = 0.0;
	for (int j = -1; j <= 1; ++j)
		for (int i = -1; i <= 1; ++i)
			n += texelFetch(changeTex, clamp(centre + ivec2(i, j), ivec2(0), last), 0).r;
	float raw = smoothstep(2.5, 5.0, n) * warm;

	float hb = 0.5 * texture(histTex, uv).r
	         + 0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r
	                  + texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r
	                  + texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r
	                  + texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);

	fragColor = vec4(max(raw, hb * decay), raw, 0.0, 1.0);
}
