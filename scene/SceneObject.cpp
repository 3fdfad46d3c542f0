/*
 * Holds one imported model and draws the meshes of it that a view can see. The constructor imports
 * the meshes; draw and drawRelative then share drawMeshes, which tests each bounding sphere, sets
 * up the pass at the first visible mesh and issues the draw calls. castsInto runs the same sphere
 * test without drawing. sortMeshesFrom leaves a near-to-far order that later draws follow, and the
 * material block is looked up again only when the program changes.
 */
#include "scene/SceneObject.h"

#include <iostream>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <glm/gtc/matrix_transform.hpp>

#include "render/DebugDrawer.h"
#include "render/Frustum.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"

namespace gx::scene {

SceneObject::SceneObject(glm::mat4& matrix, Shader* shader, float scale, const std::string& modelPath, int mode,
                         const std::string& type)
    : shader(shader), mode(mode), type(type), stillCaster(type == "static") {
    // Changes the caller's matrix too; modelMatrix is a copy of the result. The scale applies
    // before the translation already in the matrix: with a shift of 5 along x and scale 2, the
    // model point x = 1 lands at 7.
    matrix = glm::scale(matrix, glm::vec3(scale));
    modelMatrix = matrix;
    // Has to precede the import, which writes the corners only for a mesh with vertices. After a
    // failed import they stay zero; with several meshes the last one with vertices sets them.
    for (glm::vec3& corner : boundingCorners) corner = glm::vec3(0.0f);

    importModel(modelPath);
    std::cout << "obj init" << std::endl;
}

SceneObject::~SceneObject() {
    // A compound does not own its children: the hulls go with it.
    if (collisionShape != nullptr && collisionShape->isCompound()) {
        auto* compound = static_cast<btCompoundShape*>(collisionShape);
        // Counting down removes the last child each time, so the indices still to come stay valid.
        // The pointer is fetched first because removal drops it from the compound.
        for (int i = compound->getNumChildShapes() - 1; i >= 0; --i) {
            btCollisionShape* child = compound->getChildShape(i);
            compound->removeChildShapeByIndex(i);
            delete child;
        }
    }
    delete collisionShape;
}

void SceneObject::draw(Frustum frustum, Shader* pass) { drawMeshes(pass, modelMatrix, nullptr, frustum); }

void SceneObject::drawRelative(Frustum frustum, Shader* pass, SceneObject* parent) {
    // The object's own matrix is the per-mesh matrix under its parent's.
    drawMeshes(pass, parent->modelMatrix, &modelMatrix, frustum);
}

void SceneObject::update(float) {}

// Fills centre, radius and scale in world space whatever it returns, as drawMeshes hands them to
// the light selection. A null meshModel means the mesh's own transform.
bool SceneObject::culled(const MyMesh& mesh, const glm::mat4& model, const glm::mat4* meshModel, const Frustum& frustum,
                         glm::vec3& centre, float& radius, float& scale) const {
    const glm::mat4& meshMatrix = meshModel != nullptr ? *meshModel : mesh.transform;
    const glm::mat4 world = model * meshMatrix;
    // The sphere goes where the mesh is drawn, as large as it is drawn.
    centre = glm::vec3(world * glm::vec4(mesh.center, 1.0f));
    // Taking the largest axis keeps the sphere around an unevenly scaled mesh: radius 2 under
    // scales 1, 1 and 3 becomes 6.
    scale = largestScale(world);
    radius = mesh.radius * scale;
    return mode != shaderif::SkyMode && frustum.sphereInFrustum(centre, radius) == FrustumResult::Outside;
}

// Uses the same matrices as draw, or as drawRelative when there is a parent, so the answer matches
// what would be drawn. One mesh not culled is enough; an object without meshes gives false.
bool SceneObject::castsInto(const Frustum& frustum, const SceneObject* parent) const {
    if (mode == shaderif::SkyMode) return false;
    const glm::mat4& model = parent != nullptr ? parent->modelMatrix : modelMatrix;
    const glm::mat4* meshModel = parent != nullptr ? &modelMatrix : nullptr;
    glm::vec3 centre;
    float radius = 0.0f;
    float scale = 1.0f;
    for (const MyMesh& mesh : meshes)
        if (!culled(mesh, model, meshModel, frustum, centre, radius, scale)) return true;
    return false;
}

void SceneObject::drawMeshAxes(DebugDrawer* drawer) {
    const float d = 0.3f;
    const glm::vec3 white(1.0f, 1.0f, 1.0f);
    for (const MyMesh& mesh : meshes) {
        // Only the centre is transformed; the arms are added in world space, so each cross stays
        // 0.6 long and axis-aligned however the object is turned or scaled.
        const glm::vec3 c = glm::vec3(modelMatrix * mesh.transform * glm::vec4(mesh.center, 1.0f));
        drawer->addLine(c - glm::vec3(0.0f, 0.0f, d), c + glm::vec3(0.0f, 0.0f, d), white);
        drawer->addLine(c - glm::vec3(0.0f, d, 0.0f), c + glm::vec3(0.0f, d, 0.0f), white);
        drawer->addLine(c - glm::vec3(d, 0.0f, 0.0f), c + glm::vec3(d, 0.0f, 0.0f), white);
    }
}

GLuint SceneObject::getTextureId() const { return meshes.empty() ? 0 : meshes.front().texIndex; }

void SceneObject::lookUpPassLocations(GLuint program) {
    // Remembered even when the block turns out to be absent, so such a program is not queried
    // again for each draw.
    cachedProgram = program;
    materialBlockIndex = glGetUniformBlockIndex(program, "Material");
    // A program without the block has nothing to bind (and GL would flag the
    // invalid index as an error). The binding stays with the program.
    if (materialBlockIndex != GL_INVALID_INDEX)
        glUniformBlockBinding(program, materialBlockIndex, materialBindingPoint);
}

void SceneObject::sortMeshesFrom(const glm::vec3& eye) {
    // Restarts from import order only when the mesh count has changed; otherwise the previous
    // order is the starting point of the sort.
    if (drawOrder.size() != meshes.size()) {
        drawOrder.resize(meshes.size());
        eyeDistance.resize(meshes.size());
        for (std::size_t i = 0; i < meshes.size(); ++i) drawOrder[i] = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const MyMesh& mesh = meshes[i];
        const glm::vec3 centre = glm::vec3(modelMatrix * mesh.transform * glm::vec4(mesh.center, 1.0f));
        // A mesh 10 away with radius 4 gets 6 and goes ahead of one 8 away with radius 1, which
        // gets 7. Negative values are fine, as they are only compared.
        eyeDistance[i] = glm::length(centre - eye) - mesh.radius;
    }
    // Insertion sort: from one frame to the next the order barely changes.
    for (std::size_t i = 1; i < drawOrder.size(); ++i) {
        const int index = drawOrder[i];
        std::size_t j = i;
        // The strict comparison leaves equally distant meshes in their previous order. With
        // distances 5, 2, 9 and order 0, 1, 2, mesh 1 moves ahead of mesh 0 and mesh 2 stays.
        for (; j > 0 && eyeDistance[drawOrder[j - 1]] > eyeDistance[index]; --j) drawOrder[j] = drawOrder[j - 1];
        drawOrder[j] = index;
    }
}

void SceneObject::drawMeshes(Shader* pass, const glm::mat4& model, const glm::mat4* meshModel, const Frustum& frustum) {
    const bool depthPass = pass->depthOnly();
    // The sky casts no shadow.
    if (depthPass && mode == shaderif::SkyMode) return;
    // Until sortMeshesFrom has run for the present meshes, drawOrder does not match them and
    // import order is used.
    const bool ordered = drawOrder.size() == meshes.size();
    bool prepared = false;

    for (std::size_t n = 0; n < meshes.size(); ++n) {
        const MyMesh& mesh = meshes[ordered ? static_cast<std::size_t>(drawOrder[n]) : n];
        const glm::mat4& meshMatrix = meshModel != nullptr ? *meshModel : mesh.transform;
        glm::vec3 centre;
        float radius = 0.0f;
        float scale = 1.0f;
        if (culled(mesh, model, meshModel, frustum, centre, radius, scale)) continue;

        // A culled object costs no GL call at all.
        if (!prepared) {
            pass->bindCurrent();
            // Depth passes use no material, so they neither look up the block nor replace the
            // cached program.
            if (!depthPass && pass->materialProgram() != cachedProgram) lookUpPassLocations(pass->materialProgram());
            pass->setModel(model);
            pass->setMode(mode);
            prepared = true;
        }
        pass->setMeshModel(meshMatrix);
        if (!depthPass) {
            if (mode == shaderif::SkyMode) {
                pass->selectNoLights();
            } else {
                // The lights see the mesh at its true size.
                pass->selectLights(centre, radius, mesh.longestEdge * scale, mesh.specularPeak);
            }
            if (mesh.texIndex != 0) {
                pass->bindTexture(mesh.texIndex);
                pass->setTexBool(1);
            } else {
                // Must be reset for each untextured mesh, or the setting of a textured one drawn
                // before it would remain.
                pass->setTexBool(0);
            }
            // uniformBlockIndex holds the name of the buffer buildMeshes uploaded the material to;
            // it is bound at the point lookUpPassLocations gave the block.
            glBindBufferRange(GL_UNIFORM_BUFFER, materialBindingPoint, mesh.uniformBlockIndex, 0, sizeof(MyMaterial));
        }
        glBindVertexArray(mesh.vao);
        // The null pointer is an offset into the index buffer, whose binding the vertex array
        // recorded in uploadMesh.
        glDrawElements(GL_TRIANGLES, 3 * mesh.numFaces, GL_UNSIGNED_INT, nullptr);
    }
    if (prepared) glBindVertexArray(0);
}

}  // namespace gx::scene
