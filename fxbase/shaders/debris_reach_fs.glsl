#version 410 core
// Debris reach: what deciding whether a piece touches a pixel needs, computed
// once a frame per piece (texel x = piece) instead of at every pixel the
// piece's tile lists. Projected exactly as the drawing projects the piece.
//   row 0: projected centre xy (aspect space), reach (the distance at which
//          the drawing stops testing it), life (0 or less = free)
//   row 1: projected size, position y (for the floor's contact shadow)
in vec2 uv;
layout(location = 0) out vec4 reachOut;
uniform sampler2D s0Tex;  // position xy, velocity xy
uniform sampler2D s1Tex;  // life, gravity, angle, spin
uniform sampler2D s2Tex;  // size, seed, spawned, life scale
uniform sampler2D s3Tex;  // depth z, depth velocity, tilt, tilt speed
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

void main()
{
	int i = int(gl_FragCoord.x);
	vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
	float life = texelFetch(s1Tex, ivec2(i, 0), 0).x;
	float size = texelFetch(s2Tex, ivec2(i, 0), 0).x;
	float z = texelFetch(s3Tex, ivec2(i, 0), 0).x;

	vec2 C = vec2(aspect * 0.5, 0.5);
	float persp = 2.0 / max(2.0 + z, 0.35);
	vec2 cp = C + (vec2(S0.x * aspect, S0.y) - C) * persp;
	float spd = length(vec2(S0.z * aspect, S0.w) * persp);
	float sz0 = size * persp;
	float ext = sz0 * (1.0 + 8.0 * mStretch * spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA + 1.5 * spd * lastDt;
	reachOut = gl_FragCoord.y < 1.0 ? vec4(cp, ext, life) : vec4(sz0, S0.y, 0.0, 0.0);
}
