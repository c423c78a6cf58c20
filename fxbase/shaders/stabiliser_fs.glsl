#version 410 core
// Stabilised input (premultiplied). Only the coverage is smoothed over time;
// the colour is this frame's, except where this frame is transparent: there
// the previous colour is kept so that a fading edge does not turn black.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
	vec4 c = texture(inputTexture, uv);
	vec4 p = texture(prevTex, uv);
	float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
	float coverage = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
	vec3 straight = c.a > 0.02 ? c.rgb / c.a : (p.a > 0.001 ? p.rgb / p.a : vec3(0.0));
	fragColor = vec4(straight * coverage, coverage);
}
