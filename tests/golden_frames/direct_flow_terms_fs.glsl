
// The optical flow's terms at q read straight from the fields, as the solve
// read them before the prep pass: five filtered reads of the tracked signal
// and one of the spring field. Appended to the physics solve, it makes the
// reference the prep pass is measured against.
float sig(vec2 q)
{
	vec4 f = texture(fieldTex, q);
	return 0.75 * f.g + 0.25 * f.a;
}

vec3 flowTerms(vec2 q)
{
	vec2 e = fieldTexel;
	vec2 g = vec2((sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x),
	              (sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y));
	vec4 last = texture(physVTex, q);
	return vec3(g, (sig(q) - (0.75 * last.b + 0.25 * last.a)) / dt);
}
