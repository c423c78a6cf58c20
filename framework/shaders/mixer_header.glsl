
		in vec2 i_uv_dest;
		in vec2 i_uv_src;
		uniform sampler2D textureDest;
		uniform sampler2D textureSrc;
	