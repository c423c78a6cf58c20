#version 410 core
// Debris simulation: one fragment per piece (texel x = piece number) of four
// 96 x 1 targets, one step from the old state, written as the four parts of
// the new state at once:
//   location 0: s0 (position xy, velocity xy)            field units, per second
//   location 1: s1 (life 1..0, gravity, angle, spin)     life 0 = free
//   location 2: s2 (size, seed 0..97, spawned, life scale)
//   location 3: s3 (depth z, depth velocity, tilt, tilt speed)
// Positions are 0..1 over the visible picture, y up. Textures are read with
// textureLod at level 0: many reads sit in divergent branches and loops,
// where implicit derivatives are undefined.
in vec2 uv;
layout(location = 0) out vec4 s0Out;
layout(location = 1) out vec4 s1Out;
layout(location = 2) out vec4 s2Out;
layout(location = 3) out vec4 s3Out;
uniform sampler2D fxTex;      // the effect's picture this frame
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;    // rg: body velocity
uniform sampler2D fieldTex;   // r: coverage, g: soft mask, b: wide mask
uniform sampler2D motionTex;  // r: motion trail
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float aspect;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;

float h21(vec2 p)
{
	p = fract(p * vec2(123.34, 456.21));
	p += dot(p, p + 45.32);
	return fract(p.x * p.y);
}

float wideMask(vec2 q)
{
	return textureLod(fieldTex, q, 0.0).b;
}

// Central difference of the wide mask; it points into the body.
vec2 wideGradient(vec2 q)
{
	return vec2(wideMask(q + vec2(0.004, 0.0)) - wideMask(q - vec2(0.004, 0.0)),
	            wideMask(q + vec2(0.0, 0.004)) - wideMask(q - vec2(0.0, 0.004)));
}

void main()
{
	int i = int(gl_FragCoord.x);
	float fi = float(i);
	vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
	vec4 S1 = texelFetch(s1Tex, ivec2(i, 0), 0);
	vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
	vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);

	vec2 pos = S0.xy;
	vec2 vel = S0.zw;
	float life = S1.x;
	float grav = S1.y;
	float ang = S1.z;
	float spin = S1.w;
	float size = S2.x;
	float sd = S2.y;
	float spawned = 0.0;
	float lifeS = S2.w > 0.1 ? S2.w : 1.0;
	float z = S3.x;
	float vz = S3.y;
	float tilt = S3.z;
	float tspd = S3.w;

	if (life > 0.0)
	{
		// Drag and gravity solved exactly, so the path does not depend on the
		// frame rate. A bigger piece is heavier for its area and falls faster.
		float sizeMid = (mSizeMin + mSizeMax) * 0.5;
		float tau = mTau * clamp(size / max(sizeMid, 0.0001), 0.35, 2.8);
		float k = exp(-dt / tau);
		vec2 gv = vec2(0.0, -grav * tau);  // terminal velocity
		vec2 vel0 = vel;
		vel = gv + (vel0 - gv) * k;

		vel += vec2(h21(vec2(fi, seed)) - 0.5, h21(vec2(seed, fi + 5.0)) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) *
		       sqrt(dt) * 4.0;

		pos += gv * dt + (vel0 - gv) * tau * (1.0 - k);

		// Bounce off the body, only at its depth and once the piece is clear
		// of the edge it broke from.
		float age = (1.0 - life) * mLife;
		if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28)
		{
			vec4 Fc = textureLod(fieldTex, pos, 0.0);
			if (Fc.r > 0.5)
			{
				vec2 gn = wideGradient(pos);
				vec2 gP = vec2(gn.x / aspect, gn.y);
				float gLen = length(gP);
				if (gLen > 0.000001)
				{
					vec2 n = -gP / gLen;  // outward normal, aspect space
					vec2 vP = vec2(vel.x * aspect, vel.y);
					vec2 bP = textureLod(physTex, pos, 0.0).rg * 1.6;
					bP.x *= aspect;
					vec2 vr = vP - bP;
					float vn = dot(vr, n);
					if (vn < 0.0)
					{
						vec2 vt = vr - vn * n;
						float r = mRest * mCollide;
						float fr = mFric * mCollide;
						vr = -r * vn * n + vt * (1.0 - fr);
						// Grazing hits make it tumble.
						spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
						tspd += abs(vn) * 6.0 * fr;
						vel = vec2((bP + vr).x / aspect, (bP + vr).y);
					}
					pos += vec2(n.x / aspect, n.y) * (max((Fc.g - 0.5) * 0.03, 0.0) + 0.004) * mCollide;
				}
			}
		}

		if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05)
		{
			float fy = 0.03 + 0.5 * size;
			if (pos.y < fy)
			{
				pos.y = fy;
				if (vel.y < 0.0)
				{
					vel.y = -vel.y * mRest;
					if (vel.y < 0.06)
						vel.y = 0.0;  // settled
					vel.x *= 1.0 - 0.7 * mFric;
					spin *= 0.4;
					tspd *= 0.3;
				}
				vel.x *= exp(-dt * 6.0 * mFric);  // sliding friction
				// It lies down flat.
				tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);
			}
		}

		if (mCollide > 0.0)
		{
			if (pos.x < 0.0 && vel.x < 0.0)
			{
				pos.x = 0.0;
				vel.x = -vel.x * mRest;
			}
			if (pos.x > 1.0 && vel.x > 0.0)
			{
				pos.x = 1.0;
				vel.x = -vel.x * mRest;
			}
		}

		vz *= k;
		z = clamp(z + vz * dt, -1.1, 3.0);
		ang += spin * dt;
		spin *= exp(-dt / 1.5);
		tilt += tspd * dt;
		tspd *= exp(-dt / 2.0);

		life -= dt / (mLife * lifeS);

		if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35)
			life = 0.0;
	}
	else if (h21(vec2(fi, seed)) < min(amount * 0.6 * mSpawn, 0.95))
	{
		// Up to 24 candidate points; the first on the moving body's visible
		// edge wins.
		for (int k = 0; k < 24; ++k)
		{
			float fk = float(k);
			vec2 c = vec2(h21(vec2(1.37 * fi + fk, 1.1 * seed)), h21(vec2(2.11 * fk + fi, 1.7 * seed + 3.0)));
			vec2 bv = textureLod(physTex, c, 0.0).rg * 1.6;
			float spd = length(vec2(bv.x * aspect, bv.y));
			// 1 on the body's outline, where the wide mask is one half.
			float edge = 1.0 - 2.0 * abs(wideMask(c) - 0.5);
			float mot = useMotion > 0.5 ? textureLod(motionTex, c, 0.0).r : 1.0;
			if (edge < 0.35 || mot < 0.3 || textureLod(fxTex, c, 0.0).a < 0.6)
				continue;

			vec2 gn = wideGradient(c);
			float gLen = length(gn);
			vec2 nout = gLen > 0.00001 ? -gn / gLen : vec2(0.0);
			bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
			if (spd < 0.15 && !drip)
				continue;
			if (drip && h21(vec2(fi + 3.0, 2.3 * seed)) > 0.25)
				continue;

			vec4 hh = vec4(h21(vec2(fi, seed + 7.0)), h21(vec2(fi + 9.0, seed)), h21(vec2(seed, 3.0 * fi)),
			               h21(vec2(0.7 * seed, fi + 11.0)));
			float strong = smoothstep(0.15, 1.2, spd);  // gentle to violent

			pos = c;
			z = 0.0;
			life = 1.0;
			ang = 0.0;
			tilt = 0.0;
			spawned = 1.0;
			vec2 inherited = bv * mInherit * inertia;
			if (drip)
			{
				vel = vec2(0.0, -0.05);
				vz = 0.0;
			}
			else
			{
				vel = inherited + nout * mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong) * vec2(1.0 / aspect, 1.0) * inertia +
				      vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
				// Some fly at the camera, some away.
				vz = (hh.w - 0.5) * 2.0 * (1.8 * mPop + 0.15) * (0.4 + strong) * inertia;
			}
			// From 0 up to below 0.5 the pieces float with a small random gravity.
			grav = mG >= 0.0 && mG < 0.5 ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
			spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
			tspd = (hh.z - 0.5) * 2.0 * (1.2 * mSpin + 0.4) * (0.4 + strong);

			// Log-normal size: tiny bits and a few big chunks.
			float sMid = (mSizeMin + mSizeMax) * 0.5;
			float sizeTarget = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
			size = mix(sMid, sizeTarget, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z) * exp((hh.w - 0.5) * 1.9);
			size = clamp(size, 0.4 * mSizeMin, 2.0 * mSizeMax);

			// Light pieces are flung harder, heavy ones lag.
			float massK = clamp(size / max(sMid, 0.0001), 0.4, 2.5);
			if (!drip)
				vel = (vel - inherited) / sqrt(massK) + inherited * (0.7 + 0.6 * fract(5.3 * hh.y));

			lifeS = 0.6 + 0.8 * fract(7.31 * hh.x + hh.w);
			sd = 97.0 * hh.x;
			break;
		}
	}

	s0Out = vec4(pos, vel);
	s1Out = vec4(max(life, 0.0), grav, ang, spin);
	s2Out = vec4(size, sd, spawned, lifeS);
	s3Out = vec4(z, vz, tilt, tspd);
}
