
// The optical flow's terms at q, from the target of the prep pass: one
// filtered read of the field padded by `pad` texels on each side.
uniform sampler2D gradTex;
uniform int pad;

vec3 flowTerms(vec2 q)
{
	vec2 field = vec2(textureSize(fieldTex, 0));
	return texture(gradTex, (q * field + float(pad)) / (field + 2.0 * float(pad))).xyz;
}
