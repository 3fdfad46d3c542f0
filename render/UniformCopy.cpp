/*
 * Carries uniform values between two programs in two steps. matchUniforms does the slow lookups by
 * name once and keeps pairs of locations; copyUniforms then walks that table without touching a
 * name. The table holds locations, so it is valid only until either program is linked again.
 */
#include "render/UniformCopy.h"

#include <string>

namespace {

bool isSampler(GLenum type) {
    switch (type) {
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW:
        case GL_SAMPLER_CUBE:
        case GL_SAMPLER_CUBE_SHADOW:
        case GL_SAMPLER_3D:
        case GL_SAMPLER_2D_ARRAY:
        case GL_SAMPLER_2D_ARRAY_SHADOW: return true;
        default: return false;
    }
}

}  // namespace

std::vector<UniformCopy> matchUniforms(GLuint from, GLuint to, bool withSamplers) {
    std::vector<UniformCopy> table;
    GLint count = 0;
    glGetProgramiv(from, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLuint index = static_cast<GLuint>(i);
        // Block members live in the block's buffer, not in the program.
        GLint block = -1;
        glGetActiveUniformsiv(from, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        if (block != -1) continue;
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(from, index, sizeof name, nullptr, &size, &type, name);
        if (!withSamplers && isSampler(type)) continue;
        std::string base = name;
        const std::size_t bracket = base.find("[0]");
        const bool array = bracket != std::string::npos && bracket + 3 == base.size();
        // GL reports an array once, as its first element: "weights[0]" with size 3 becomes
        // "weights", and the loop below looks up "weights[0]" to "weights[2]".
        if (array) base.resize(bracket);
        for (GLint e = 0; e < size; ++e) {
            const std::string element = array || size > 1 ? base + "[" + std::to_string(e) + "]" : base;
            const GLint source = glGetUniformLocation(from, element.c_str());
            const GLint target = glGetUniformLocation(to, element.c_str());
            // A location is -1 where a program lacks the element or its linker dropped it, so such
            // elements get no entry. The type is the one `from` declares; `to` must declare the
            // same.
            if (source >= 0 && target >= 0) table.push_back(UniformCopy{source, target, type});
        }
    }
    return table;
}

void copyUniforms(GLuint from, const std::vector<UniformCopy>& table) {
    // Sized for the largest case, a mat4 of 16 floats; a mat3 fills the first 9.
    GLfloat f[16];
    GLint n[4];
    for (const UniformCopy& c : table) {
        switch (c.type) {
            case GL_FLOAT:
            case GL_FLOAT_VEC2:
            case GL_FLOAT_VEC3:
            case GL_FLOAT_VEC4:
            case GL_FLOAT_MAT3:
            // Reading names its program, so `from` need not be current, whereas the glUniform
            // calls below write to the current one.
            case GL_FLOAT_MAT4: glGetUniformfv(from, c.from, f); break;
            default: glGetUniformiv(from, c.from, n); break;
        }
        switch (c.type) {
            case GL_FLOAT: glUniform1f(c.to, f[0]); break;
            case GL_FLOAT_VEC2: glUniform2fv(c.to, 1, f); break;
            case GL_FLOAT_VEC3: glUniform3fv(c.to, 1, f); break;
            case GL_FLOAT_VEC4: glUniform4fv(c.to, 1, f); break;
            // GL hands matrices back column by column, the order it takes them in, hence no
            // transpose.
            case GL_FLOAT_MAT3: glUniformMatrix3fv(c.to, 1, GL_FALSE, f); break;
            case GL_FLOAT_MAT4: glUniformMatrix4fv(c.to, 1, GL_FALSE, f); break;
            case GL_INT_VEC2: glUniform2iv(c.to, 1, n); break;
            case GL_INT_VEC3: glUniform3iv(c.to, 1, n); break;
            case GL_INT_VEC4: glUniform4iv(c.to, 1, n); break;
            default: glUniform1i(c.to, n[0]); break;  // int, bool and the samplers
        }
    }
}
