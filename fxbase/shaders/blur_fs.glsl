#version 410 core
// Separable blur of the mask coverage at two radii. The horizontal pass blurs
// red into green (soft) and blue (wide); the vertical pass blurs those further,
// which makes both two-dimensional Gaussians. Red and alpha pass through.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

void main()
{
	vec4 c = texture(src, uv);
	bool horizontal = passIndex < 0.5;

	// Soft: sigma 2 texels, nine taps.
	float soft = 0.0;
	float softWeight = 0.0;
	for (int i = -4; i <= 4; ++i)
	{
		float w = exp(-float(i * i) / 8.0);
		vec4 s = texture(src, uv + dir * float(i));
		soft += w * (horizontal ? s.r : s.g);
		softWeight += w;
	}

	// Wide: every third texel, 15 taps over +-21 texels (sigma about 12 texels).
	float wide = 0.0;
	float wideWeight = 0.0;
	for (int i = -7; i <= 7; ++i)
	{
		float w = exp(-float(i * i) / 32.0);
		vec4 s = texture(src, uv + dir * float(3 * i));
		wide += w * (horizontal ? s.r : s.b);
		wideWeight += w;
	}

	fragColor = vec4(c.r, soft / softWeight, wide / wideWeight, c.a);
}
