#pragma once
// Everything in the scene that is drawn from a model file. Construction
// imports the file into GPU meshes (one vertex array, material block, optional
// diffuse texture and bounding sphere each) and one collision shape; every
// pass then draws the meshes, culled one by one against its frustum.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include "render/Frustum.h"
#include "render/TextureLoader.h"

class Shader;
class DebugDrawer;
class btCollisionShape;
struct aiScene;
struct aiMesh;
struct aiMaterial;

namespace gx::scene {

class SceneObject {
public:
    struct MyMesh {
        GLuint vao = 0;
        GLuint texIndex = 0;           // 0 when the material has no diffuse texture
        GLuint uniformBlockIndex = 0;  // buffer holding this mesh's MyMaterial
        glm::vec3 center{0.0f, 0.0f, 0.0f};
        float radius = 0.0f;
        // What the lights ask of the mesh before they light it per vertex
        // (lightSmoothOver): its longest triangle edge, and its material's
        // strongest specular colour (0 without highlights).
        float longestEdge = 0.0f;
        float specularPeak = 0.0f;
        int numFaces = 0;  // the index buffer holds 3 * numFaces indices
        glm::mat4 transform{1.0f};
    };

    // Copied byte for byte into the "Material" uniform block (std140).
    struct MyMaterial {
        float diffuse[4];
        float ambient[4];
        float specular[4];
        float emissive[4];
        float shininess;
        int texCount;
    };
    // The strongest specular colour of a material, 0 when it has no highlights.
    static float specularPeak(const MyMaterial& material);

    // The matrix is replaced in place by matrix * scale(scale) and copied to
    // modelMatrix; the shader must outlive the object.
    SceneObject(glm::mat4& matrix, Shader* shader, float scale, const std::string& modelPath, int mode,
                const std::string& type);
    // Deletes the collision shape only: GL objects outlive the object, since
    // texture names handed out by getTextureId stay in use.
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    virtual void draw(Frustum frustum, Shader* pass);
    virtual void drawRelative(Frustum frustum, Shader* pass, SceneObject* parent);
    virtual void update(float dt);
    virtual void drawMeshAxes(DebugDrawer* drawer);
    // Whether a depth pass with this frustum would draw any of the meshes
    // (drawn under `parent` as drawRelative does, when given). The sky casts
    // nothing.
    bool castsInto(const Frustum& frustum, const SceneObject* parent = nullptr) const;
    // Built "static": only a turn of the whole level moves it, so a shadow
    // map may keep its depths from one pass to the next.
    bool holdsStill() const { return stillCaster; }

    // Orders the meshes front to back as seen from `eye`: later draws then
    // fail the depth test before they are shaded. No allocation after the
    // first call.
    void sortMeshesFrom(const glm::vec3& eye);
    // Mesh indices front to back as of the last sort (empty: file order).
    std::vector<int> drawOrder;

    // Texture of the first mesh, 0 without meshes.
    GLuint getTextureId() const;

    // Model import, run once by the constructor.
    void importModel(const std::string& path);
    void loadTextures(const aiScene* scene);
    void buildMeshes(const aiScene* scene);
    void computeBoundingSphere(const aiMesh* mesh, MyMesh& myMesh);

    glm::mat4 modelMatrix{1.0f};
    // Box corners of the last imported mesh, model coordinates:
    // (minX,minY,minZ), (maxX,minY,minZ), (minX,maxY,minZ), (maxX,maxY,minZ),
    // then the same four at maxZ.
    glm::vec3 boundingCorners[8];
    std::map<std::string, GLuint> textureIdMap;
    std::vector<MyMesh> meshes;
    btCollisionShape* collisionShape = nullptr;  // owned; null without meshes
    Shader* shader = nullptr;                    // not owned
    GLuint materialBindingPoint = 0;
    int mode = 0;
    std::string type;

private:
    void drawMeshes(Shader* pass, const glm::mat4& model, const glm::mat4* meshModel, const Frustum& frustum);
    void lookUpPassLocations(GLuint program);
    // The mesh's bounding sphere where it is drawn, and whether it is culled.
    bool culled(const MyMesh& mesh, const glm::mat4& model, const glm::mat4* meshModel, const Frustum& frustum,
                glm::vec3& centre, float& radius, float& scale) const;
    bool stillCaster = false;

    // Per-pass-program names, looked up when the pass program changes rather
    // than on every draw.
    GLuint cachedProgram = 0;
    GLuint materialBlockIndex = GL_INVALID_INDEX;
    std::vector<float> eyeDistance;
};

static_assert(sizeof(SceneObject::MyMaterial) == 72, "Material block is 72 bytes");
static_assert(offsetof(SceneObject::MyMaterial, diffuse) == 0, "std140 offset");
static_assert(offsetof(SceneObject::MyMaterial, ambient) == 16, "std140 offset");
static_assert(offsetof(SceneObject::MyMaterial, specular) == 32, "std140 offset");
static_assert(offsetof(SceneObject::MyMaterial, emissive) == 48, "std140 offset");
static_assert(offsetof(SceneObject::MyMaterial, shininess) == 64, "std140 offset");
static_assert(offsetof(SceneObject::MyMaterial, texCount) == 68, "std140 offset");

// Kept here under their old names for the import's callers.
using ::TextureByteBudget;
using ::textureSizeRefusal;

// The import's builders that need no GL.
//
// One convex hull per mesh from its raw positions in model units, joined in
// a compound shape when there are several, with the game's collision
// margin; null without meshes. The caller owns the shape and a compound's
// hulls.
btCollisionShape* buildCollisionShape(const aiScene* scene);
// A mesh's material block: the file's diffuse, specular and emissive colours
// and shininess where it has them (diffuse 0.8 grey, the others black and 0
// where not), a faint fixed ambient, and whether `texture` (0: none) is
// drawn.
SceneObject::MyMaterial buildMaterial(const aiMaterial* material, GLuint texture);

// A mesh's arrays as the GPU takes them: its triangles' indices (points and
// lines left out), its first texture coordinates as pairs (none without
// them), and the longest edge of its triangles in model units.
struct MeshArrays {
    std::vector<unsigned> indices;
    std::vector<float> texCoords;
    float longestEdge = 0.0f;
};
// Fills `arrays` (reused from mesh to mesh) for the mesh.
void buildMeshArrays(const aiMesh* mesh, MeshArrays& arrays);

// Turns the Windows separators of asset paths into '/' where that is the
// separator, so the same names open on both systems.
std::string platformPath(const std::string& path);

}  // namespace gx::scene
