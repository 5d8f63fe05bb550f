#include "tools/lib/SceneMedia.h"
#include "tools/lib/TerrainMedia.h"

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
  <terrain model="terrain" height="60" detail_scale_1="0.05" detail_scale_2="0.2" detail_scale_3="1"
           texture="sample_heights.dds"/>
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
    // From the box meshes themselves, carried by each node's whole transform
    // (crate_b's turn, crate_top's parent), so every cache collides where its
    // entity is drawn.
    return SampleSceneCollisionFiles();
}

} // namespace tooling
