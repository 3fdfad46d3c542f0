#pragma once
// Values of one program's default uniform block carried into another built
// from the same shader pair (a variant with code left out): matched by name
// once, copied as often as the first program's values change. The game's
// point-light program takes the full program's values this way every main
// pass, and the bench's stand-in programs start from them.
#include <vector>

#include <GL/glew.h>

struct UniformCopy {
    GLint from;
    GLint to;
    GLenum type;
};

// Every value of `from`'s default block that `to` has too, array elements
// one by one. Samplers are left out unless asked for: the game's programs
// get their fixed units when they link.
std::vector<UniformCopy> matchUniforms(GLuint from, GLuint to, bool withSamplers);

// Copies the values. `to` must be the current program: GL 3.3 sets
// uniforms only there. One value per call, in the calls the bench's
// recorder replays.
void copyUniforms(GLuint from, const std::vector<UniformCopy>& table);
