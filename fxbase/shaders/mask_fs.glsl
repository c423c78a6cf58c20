#version 410 core
// Mask field, first step. red: coverage of the subject (alpha, luma key or the
// whole frame); alpha: premultiplied luminance. Green and blue are filled by
// the blur passes. Four taps a quarter field texel around the texel centre
// give a 2 x 2 supersampled reduction of the input.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

const vec3 kLumaWeights = vec3(0.299, 0.587, 0.114);
const vec2 kTaps[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
const int kModeLumaKey = 1;
const int kModeFullFrame = 2;

float coverage(vec4 c, float straightLuma, int mode)
{
	if (mode == kModeLumaKey)
		return smoothstep(lumaKey - 0.04, lumaKey + 0.04, straightLuma) * step(0.0001, c.a);
	if (mode == kModeFullFrame)
		return 1.0;
	return c.a;
}

void main()
{
	vec2 o = fieldTexel * 0.25;
	int mode = int(maskMode + 0.5);
	float m = 0.0;
	float l = 0.0;
	for (int k = 0; k < 4; ++k)
	{
		vec4 c = texture(inputTexture, clamp(uv + kTaps[k] * o, 0.0, 1.0) * maxUV);
		vec3 straight = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
		float y = dot(straight, kLumaWeights);
		m += coverage(c, y, mode);
		l += y * c.a;
	}
	fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
