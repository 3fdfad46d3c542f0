#include "scene/SceneObject.h"

#include <iostream>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <glm/gtc/matrix_transform.hpp>

#include "render/DebugDrawer.h"
#include "render/Frustum.h"
#include "render/Shader.h"

namespace gx::scene {

SceneObject::SceneObject(glm::mat4& matrix, Shader* shader, float scale,
                         const std::string& modelPath, int mode, const std::string& type)
    : shader(shader), mode(mode), type(type) {
    matrix = glm::scale(matrix, glm::vec3(scale));
    modelMatrix = matrix;
    for (glm::vec3& corner : boundingCorners) corner = glm::vec3(0.0f);

    importModel(modelPath);
    std::cout << "obj init" << std::endl;
}

SceneObject::~SceneObject() {
    // A compound does not own its children: the hulls go with it.
    if (collisionShape != nullptr && collisionShape->isCompound()) {
        auto* compound = static_cast<btCompoundShape*>(collisionShape);
        for (int i = compound->getNumChildShapes() - 1; i >= 0; --i) {
            btCollisionShape* child = compound->getChildShape(i);
            compound->removeChildShapeByIndex(i);
            delete child;
        }
    }
    delete collisionShape;
}

void SceneObject::draw(Frustum frustum, Shader* pass) {
    drawMeshes(pass, modelMatrix, nullptr, frustum);
}

void SceneObject::drawRelative(Frustum frustum, Shader* pass, SceneObject* parent) {
    // The object's own matrix is the per-mesh matrix under its parent's.
    drawMeshes(pass, parent->modelMatrix, &modelMatrix, frustum);
}

void SceneObject::update(float) {}

void SceneObject::drawMeshAxes(DebugDrawer* drawer) {
    const float d = 0.3f;
    const glm::vec3 white(1.0f, 1.0f, 1.0f);
    for (const MyMesh& mesh : meshes) {
        const glm::vec3 c = glm::vec3(modelMatrix * mesh.transform * glm::vec4(mesh.center, 1.0f));
        drawer->addLine(c - glm::vec3(0.0f, 0.0f, d), c + glm::vec3(0.0f, 0.0f, d), white);
        drawer->addLine(c - glm::vec3(0.0f, d, 0.0f), c + glm::vec3(0.0f, d, 0.0f), white);
        drawer->addLine(c - glm::vec3(d, 0.0f, 0.0f), c + glm::vec3(d, 0.0f, 0.0f), white);
    }
}

GLuint SceneObject::getTextureId() const { return meshes.empty() ? 0 : meshes.front().texIndex; }

void SceneObject::lookUpPassLocations(GLuint program) {
    cachedProgram = program;
    texBoolLoc = glGetUniformLocation(program, "texBool");
    materialBlockIndex = glGetUniformBlockIndex(program, "Material");
}

void SceneObject::drawMeshes(Shader* pass, const glm::mat4& model, const glm::mat4* meshModel,
                             const Frustum& frustum) {
    pass->use();
    shader->setModel(model);
    shader->setMode(mode);
    shader->activateTexture(0);

    if (pass->program != cachedProgram) lookUpPassLocations(pass->program);
    // A program without the block has nothing to bind (and GL would flag the
    // invalid index as an error).
    if (materialBlockIndex != GL_INVALID_INDEX)
        glUniformBlockBinding(pass->program, materialBlockIndex, materialBindingPoint);

    for (const MyMesh& mesh : meshes) {
        const glm::mat4& meshMatrix = meshModel != nullptr ? *meshModel : mesh.transform;
        shader->setMeshModel(meshMatrix);
        if (mesh.texIndex != 0) {
            shader->bindTexture(mesh.texIndex);
            glUniform1i(texBoolLoc, 1);
        } else {
            glUniform1i(texBoolLoc, 0);
        }
        glBindVertexArray(mesh.vao);

        // The sphere goes where the mesh is drawn, as large as it is drawn.
        const glm::mat4 toWorld = model * meshMatrix;
        const glm::vec3 centre = glm::vec3(toWorld * glm::vec4(mesh.center, 1.0f));
        const float radius = mesh.radius * largestScale(toWorld);
        if (mode == 3 || frustum.sphereInFrustum(centre, radius) != FrustumResult::Outside) {
            glBindBufferRange(GL_UNIFORM_BUFFER, materialBindingPoint, mesh.uniformBlockIndex, 0,
                              sizeof(MyMaterial));
            glDrawElements(GL_TRIANGLES, 3 * mesh.numFaces, GL_UNSIGNED_INT, nullptr);
        }
        glBindVertexArray(0);
    }
}

}  // namespace gx::scene
