#include "tools/lib/SceneMedia.h"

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

} // namespace tooling
