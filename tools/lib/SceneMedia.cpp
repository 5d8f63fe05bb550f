#include "tools/lib/SceneMedia.h"

#include <cstdint>

namespace tooling {

std::string SampleSceneTable()
{
    return R"(<table id="11">
  <weather name="sunny"/>
  <weather name="overcast"/>
  <sun x="-0.4" y="-0.85" z="-0.3"/>
  <fog r="0.55" g="0.62" b="0.72" near="60" far="220"/>
  <camera near="0.2" far="400" fov="60"/>
  <backdrop_color r="0.5" g="0.6" b="0.8"/>
  <shadows far_distance="80" r="0.4" g="0.4" b="0.45"/>
  <arbor_forest near="50" far="150"/>
  <stop_rain texture="sample_roof" x1="-4" y1="-1" x2="-2" y2="-3" h1="0" h2="3"/>
  <dirt name="dust" faster_time="2"/>
  <fly model="barrel" height_min="4" height_max="8" leftright_deltamax="2" rest_time_min="2" rest_time_max="6"
       speed_min="18" speed_max="36" safe_dist="10" sound="0" sound_delay="1"/>
  <distancer value_dont_touch="1.0"/>
</table>
)";
}

S_CollisionCacheData BoxCollision(float halfX, float halfY, float halfZ, float scale)
{
    // The faces of BuildBoxMesh in its order: normal, then the two axes along
    // the face; corners (-1,-1), (1,-1), (1,1), (-1,1).
    struct Face {
        float n[3], u[3], v[3];
    };
    static const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    const float half[3] = {halfX * scale, halfY * scale, halfZ * scale};
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    S_CollisionCacheData data;
    for (const Face& f : faces) {
        const uint32_t base = static_cast<uint32_t>(data.positions.size() / 3);
        for (const auto& c : corners) {
            float p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = (f.n[i] + f.u[i] * c[0] + f.v[i] * c[1]) * half[i];
            // Engine (x, y up, z) to game (x, y forward, z up).
            data.positions.insert(data.positions.end(), {p[0], p[2], p[1]});
        }
        // Exchanging two axes mirrors the winding; turned back so the faces
        // still point out.
        data.indices.insert(data.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    return data;
}

std::vector<PackageFile> SampleSceneCollision()
{
    // Entity names are the root node's name, the parent's name, '.', the
    // object's name; the half extents are those of the sample's box meshes.
    struct Entity {
        const char* name;
        float half[3];
        float scale;
    };
    static const Entity entities[] = {
        {"PrimarySector.ground", {40, 0.5f, 40}, 1.0f},
        {"PrimarySector.crate_a", {1, 1, 1}, 1.0f},
        {"PrimarySector.crate_b", {1, 1, 1}, 1.0f},
        {"PrimarySectorcrate_b.crate_top", {1, 1, 1}, 0.6f},
        {"PrimarySector.pillar", {0.5f, 3, 0.5f}, 1.0f},
    };
    std::vector<PackageFile> files;
    for (const Entity& e : entities)
        files.push_back({std::string(e.name) + ".col",
                         BuildCollisionCache(BoxCollision(e.half[0], e.half[1], e.half[2], e.scale))});
    return files;
}

} // namespace tooling
