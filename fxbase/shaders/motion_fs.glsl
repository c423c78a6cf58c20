#version 410 core
// Motion field. red: motion with a fading, slowly spreading trail; green: raw
// motion of this frame (brightness change against the luminance stored in the
// previous field); blue: luminance of the input; alpha: 1.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

const vec3 kLumaWeights = vec3(0.299, 0.587, 0.114);
const vec2 kTaps[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));

void main()
{
	// Same 2 x 2 supersampled reading of the input as the mask field.
	vec2 o = fieldTexel * 0.25;
	float lc = 0.0;
	for (int k = 0; k < 4; ++k)
		lc += dot(texture(inputTexture, clamp(uv + kTaps[k] * o, 0.0, 1.0) * maxUV).rgb, kLumaWeights);
	lc *= 0.25;

	vec4 p = texture(prevTex, uv);
	float thr = mix(0.14, 0.012, sens);
	float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(lc - p.b)) * warm;

	// The trail diffuses into its four neighbours and fades, so it never sticks.
	float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r
	                 + texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r
	                 + texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r
	                 + texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
	float hist = max(raw, mix(p.r, nb, 0.5) * decay);

	fragColor = vec4(hist, raw, lc, 1.0);
}
