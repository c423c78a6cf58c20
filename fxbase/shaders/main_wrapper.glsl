
// Runs the effect's own main (renamed fxMainVyx) between the framework's
// steps: inertia displacement of the coordinates before it, 3D relief, motion
// reveal and brand overlay after it. The parameter uniforms used below exist
// only when the switch guarding them is on.
void main()
{
	vec2 uv0 = i_uv / maxUV;
	fxUV = i_uv;
	fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
	if( Inertia > 0.0 )
	{
		vec2 dm;
		if( fxInertiaPre > 0.5 )
		{
			// Large outputs: the displacement was low-passed once at field size.
			dm = texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg;
		}
		else
		{
			// Golden-angle spiral of nine taps, the centre weighted twice.
			dm = 2.0 * inertiaD( uv0 );
			for( int k = 1; k < 9; ++k )
			{
				float a = 2.39996 * float( k );
				float r = 0.04 * sqrt( float( k ) / 8.0 );
				dm += inertiaD( uv0 + vec2( cos( a ) * r * resolution.y / resolution.x, sin( a ) * r ) );
			}
			dm /= 10.0;
		}
		float dl = length( dm );
		if( dl > 0.02 )
			dm *= 0.02 / dl;
		// Fade tiny displacements out so that a body at rest does not jitter.
		dm *= smoothstep( 0.0015, 0.005, dl );
		fxUV = i_uv - dm * Inertia * maxUV;
	}
#endif
	fxMainVyx();
#if FX_MAKE_3D
	if( Studio_3D > 0.001 )
		fragColor = make3DPM( fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D );
#endif
#if FX_MOTION_REVEAL
	if( Motion_Mode > 0.5 && Motion > 0.001 )
	{
		// Still parts show the untouched input, moving parts the effect.
		float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
		fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
	}
#endif
#if FX_BRAND
	fragColor = brandScreen( fragColor, uv0 );
#endif
}
