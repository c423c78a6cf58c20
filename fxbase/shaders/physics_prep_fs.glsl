#version 410 core
// Body physics, first pass: the optical flow's terms at every texel. The
// flow's 5 x 5 window needs, at each of its positions, the tracked signal's
// spatial gradient (central differences one texel apart) and its change since
// the last frame per second. All three are linear in the signal, so the
// filtered read of them at a position is the terms of the filtered signal
// there: the window reads each position once from this target instead of
// five signal reads and one spring read.
//
// The target is the field padded by `pad` texels on each side, written at
// texel centres from exact texel reads. The padding holds the terms beyond
// the field's edge from clamped reads, as the signal's clamp-to-edge reads
// there give them. Output: (gradient xy, change per second, 0).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fieldTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform int pad;

ivec2 last;

// Tracked signal: the soft mask plus a quarter of the brightness.
float sig(ivec2 texel)
{
	vec4 f = texelFetch(fieldTex, clamp(texel, ivec2(0), last), 0);
	return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
	last = textureSize(fieldTex, 0) - 1;
	ivec2 texel = ivec2(gl_FragCoord.xy) - pad;
	vec2 e = fieldTexel;
	vec2 g = vec2((sig(texel + ivec2(1, 0)) - sig(texel - ivec2(1, 0))) / (2.0 * e.x),
	              (sig(texel + ivec2(0, 1)) - sig(texel - ivec2(0, 1))) / (2.0 * e.y));
	vec4 spring = texelFetch(physVTex, clamp(texel, ivec2(0), last), 0);
	float t = (sig(texel) - (0.75 * spring.b + 0.25 * spring.a)) / dt;
	fragColor = vec4(g, t, 0.0);
}
