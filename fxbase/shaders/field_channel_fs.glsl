#version 410 core
// One channel of a field, texel for texel, into the red channel of a target
// of the same size, so that the channel alone can be read back.
out vec4 fragColor;
uniform sampler2D src;
uniform int channel;

void main()
{
	fragColor = vec4(texelFetch(src, ivec2(gl_FragCoord.xy), 0)[channel], 0.0, 0.0, 1.0);
}
