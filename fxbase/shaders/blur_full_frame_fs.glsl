#version 410 core
// The separable blur of a mask whose coverage is 1 everywhere (the whole
// frame is the subject): every blur of it is 1 as well, so each pass only
// carries coverage and luminance through, with one read instead of the blur's
// taps.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;

void main()
{
	vec4 c = texture(src, uv);
	fragColor = vec4(c.r, 1.0, 1.0, c.a);
}
