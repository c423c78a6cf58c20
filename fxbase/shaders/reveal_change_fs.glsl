#version 410 core
// Motion reveal, first step: 1 where a texel changed in brightness or coverage
// by at least thr since the previous stabilised frame, else 0. The reveal
// pass then sums these over each 3 x 3 neighbourhood instead of comparing
// every texel nine times.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float thr;

const vec3 kLumaWeights = vec3(0.299, 0.587, 0.114);

void main()
{
	vec4 cur = texture(curTex, uv);
	vec4 prev = texture(prevTex, uv);
	float change = max(abs(dot(cur.rgb, kLumaWeights) - dot(prev.rgb, kLumaWeights)), 0.8 * abs(cur.a - prev.a));
	fragColor = vec4(step(thr, change), 0.0, 0.0, 1.0);
}
