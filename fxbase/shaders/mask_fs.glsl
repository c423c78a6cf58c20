#version 410 core
// Mask field, first step, and (with writeMotion) the motion field, from one
// reading of the input: four taps a quarter field texel around the texel
// centre give a 2 x 2 supersampled reduction of it.
//
// Mask (output 0). red: coverage of the subject (alpha, luma key or the whole
// frame); alpha: premultiplied luminance. Green and blue are filled by the
// blur passes.
//
// Motion (output 1). red: motion with a fading, slowly spreading trail;
// green: raw motion of this frame (brightness change against the luminance
// stored in the previous field); blue: luminance of the input; alpha: 1.
in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 motionColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
uniform bool writeMotion;
uniform sampler2D prevTex;
uniform float sens;
uniform float decay;
uniform float warm;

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

vec4 motionField(float lc)
{
	vec4 p = texture(prevTex, uv);
	float thr = mix(0.14, 0.012, sens);
	float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(lc - p.b)) * warm;

	// The trail diffuses into its four neighbours and fades, so it never sticks.
	float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r
	                 + texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r
	                 + texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r
	                 + texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
	float hist = max(raw, mix(p.r, nb, 0.5) * decay);
	return vec4(hist, raw, lc, 1.0);
}

void main()
{
	vec2 o = fieldTexel * 0.25;
	int mode = int(maskMode + 0.5);
	float m = 0.0;
	float l = 0.0;
	float lc = 0.0;
	for (int k = 0; k < 4; ++k)
	{
		vec4 c = texture(inputTexture, clamp(uv + kTaps[k] * o, 0.0, 1.0) * maxUV);
		vec3 straight = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
		float y = dot(straight, kLumaWeights);
		m += coverage(c, y, mode);
		l += y * c.a;
		lc += dot(c.rgb, kLumaWeights);
	}
	fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
	motionColor = writeMotion ? motionField(lc * 0.25) : vec4(0.0);
}
