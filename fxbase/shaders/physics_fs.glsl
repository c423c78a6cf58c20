#version 410 core
// Body physics, second pass: one solve, two results written at once.
//   location 0, the spring field:        (spring velocity xy, mask g, mask a)
//   location 1, the body-velocity field: (body velocity xy, spring displacement xy)
// Velocities are in field units (0..1 over the picture) per second. The mask's
// g and a are stored with the spring so the next frame has a temporal derivative.
// The optical flow's terms come from flowTerms, which the text appended to
// this one defines (physics_flow_terms_fs.glsl: from the prep pass).
in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 bodyOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

const float kTau = 6.28318530718;
// Spring of about 1.6 Hz with damping ratio 0.35: a visible overshoot.
const float kStiffness = 101.0;
const float kDampingRatio = 0.35;

// At a window position q: the tracked signal's spatial gradient (xy) and its
// change since the last frame per second (z).
vec3 flowTerms(vec2 q);

// Optical flow by Lucas-Kanade over a 5 x 5 window, Tikhonov-regularised.
// Returns the flow in xy and the structure (trace of the tensor) in z.
vec3 opticalFlow(vec2 e)
{
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	for (int j = -2; j <= 2; ++j)
	{
		for (int i = -2; i <= 2; ++i)
		{
			vec3 terms = flowTerms(uv + vec2(float(i), float(j)) * 1.5 * e);
			vec2 g = terms.xy;
			float t = terms.z;
			float w = exp(-float(i * i + j * j) * 0.25);
			sxx += g.x * g.x * w;
			sxy += g.x * g.y * w;
			syy += g.y * g.y * w;
			sxt += g.x * t * w;
			syt += g.y * t * w;
		}
	}
	float tr = sxx + syy;
	float lambda = 0.02 * tr + 0.001;
	float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
	vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 0.000001);
	vn = clamp(vn, -4.0, 4.0);
	// Keying and sensor noise are not motion.
	vn *= smoothstep(0.03, 0.09, length(vn));
	return vec3(vn, tr);
}

// Mean last velocity on a ring around uv; texels inside the body count more,
// which makes limbs move as a whole.
vec2 neighbourVelocity(vec2 e)
{
	vec2 sum = vec2(0.0);
	float weightSum = 0.0;
	for (int k = 0; k < 8; ++k)
	{
		float a = kTau * float(k) / 8.0;
		vec2 q = uv + vec2(cos(a), sin(a)) * 2.5 * e;
		float w = 0.3 + texture(fieldTex, q).g;
		sum += texture(physTex, q).rg * w;
		weightSum += w;
	}
	return sum / weightSum;
}

void main()
{
	vec2 e = fieldTexel;
	vec4 F = texture(fieldTex, uv);
	vec4 Pp = texture(physTex, uv);
	vec4 Vp = texture(physVTex, uv);

	vec3 flow = opticalFlow(e);
	// Trust the flow only where the signal has structure to track.
	float wt = smoothstep(20.0, 200.0, flow.z) * warm;

	// The body keeps its velocity longer than empty space.
	float inside = smoothstep(0.3, 0.7, F.g);
	float keep = exp(-dt * mix(4.0, 1.5, inside));
	vec2 vel = mix(mix(neighbourVelocity(e), Pp.rg, 0.35) * keep, flow.xy, 0.6 * wt) * warm;
	vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);

	// The body's acceleration drives the spring backwards: the displacement
	// lags behind a movement and swings past when it stops.
	float damping = 2.0 * kDampingRatio * sqrt(kStiffness);
	vec2 sv = Vp.rg + (-kStiffness * Pp.ba - damping * Vp.rg - 3.0 * inertia * acc) * dt;
	vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

	springOut = vec4(sv * warm, F.g, F.a);
	bodyOut = vec4(vel, D * warm);
}
