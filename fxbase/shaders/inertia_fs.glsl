#version 410 core
// Inertia low-pass: nine taps on a golden-angle spiral of radius 0.04 (field
// units, about 8 % of the picture height), centre weighted twice, over the
// spring displacement. Output: (low-passed displacement xy, 0, 1).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physTex;
uniform float aspYX;

const float kGoldenAngle = 2.39996;
const float kRadius = 0.04;

void main()
{
	vec2 sum = vec2(0.0);
	for (int k = 0; k < 9; ++k)
	{
		float a = kGoldenAngle * float(k);
		float r = k == 0 ? 0.0 : kRadius * sqrt(float(k) / 8.0);
		vec2 o = vec2(cos(a) * r * aspYX, sin(a) * r);
		float w = k == 0 ? 2.0 : 1.0;
		sum += w * texture(physTex, clamp(uv + o, 0.0, 1.0)).ba;
	}
	fragColor = vec4(sum / 10.0, 0.0, 1.0);
}
