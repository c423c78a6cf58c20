#version 410 core
// Motion reveal. red: moving parts with a soft fading trail; green: raw motion.
// A pixel counts as moving when about half of its 3 x 3 neighbourhood changed
// in brightness or coverage by at least thr.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

const vec3 kLumaWeights = vec3(0.299, 0.587, 0.114);

float changedAt(vec2 q)
{
	vec4 cur = texture(curTex, q);
	vec4 prev = texture(prevTex, q);
	float change = max(abs(dot(cur.rgb, kLumaWeights) - dot(prev.rgb, kLumaWeights)), 0.8 * abs(cur.a - prev.a));
	return step(thr, change);
}

void main()
{
	float n = 0.0;
	for (int j = -1; j <= 1; ++j)
		for (int i = -1; i <= 1; ++i)
			n += changedAt(uv + vec2(float(i), float(j)) * texel);
	float raw = smoothstep(2.5, 5.0, n) * warm;

	float hb = 0.5 * texture(histTex, uv).r
	         + 0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r
	                  + texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r
	                  + texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r
	                  + texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);

	fragColor = vec4(max(raw, hb * decay), raw, 0.0, 1.0);
}
