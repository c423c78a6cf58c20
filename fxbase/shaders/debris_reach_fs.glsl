#version 410 core
// Debris reach: what deciding whether a piece touches a pixel needs, computed
// once a frame per piece (texel x = piece) instead of at every pixel the
// piece's tile lists. Projected exactly as the drawing projects the piece.
//   row 0: projected centre xy (aspect space), reach, life (0 or less = free)
//   row 1: projected size, position y (for the floor's contact shadow)
//
// The reach is the distance at which the drawing stops testing the piece or,
// when shorter, the one beyond which its coverage cannot exceed the 0.001
// under which the drawing drops it: for shapes with a hard outline, the
// outline's radius (shapeRadius, in sizes; 0 for shapes without one), grown
// by the end-of-life blur, stretched by the motion blur's one frame of
// shutter and shifted by the flutter. Foreshortening only narrows a shape.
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
uniform float mFlutW;
uniform float shapeRadius;

// In the last half of its life a piece melts into a blur of coverage at most
// 0.35 * 0.85 * exp(-1.6 r^2) * endB (1 - 0.85 endB) <= 0.0875 exp(-1.6 r^2)
// at r sizes from its centre: below 0.001 from r = 1.672 on.
const float kEndOfLifeRadius = 1.68;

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
	if (shapeRadius > 0.0)
	{
		float endB = 1.0 - smoothstep(0.0, 0.5, life);
		float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
		float radius = endB > 0.0 ? max(shapeRadius, kEndOfLifeRadius) : shapeRadius;
		// The blur shortens the offset along the motion by 1 + blurLen, and
		// blurLen * sz is at most half the frame's travel.
		float shown = radius * (sz + 0.5 * spd * lastDt) + abs(mFlutA) / max(mFlutW, 0.001) * persp;
		if (shown < ext)
			ext = shown;
	}
	reachOut = gl_FragCoord.y < 1.0 ? vec4(cp, ext, life) : vec4(sz0, S0.y, 0.0, 0.0);
}
