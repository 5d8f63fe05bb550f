#pragma once
#include <string>

class C_MapObject;

// The in-game HUD.
class C_IngameHud {
public:
    // 0 hides the PDA; 1 to 3 show the PDA, navigation and career pages.
    void SetPdaPage(int page);
    int GetPdaPage() const { return m_pdaPage; }
    // Per-frame HUD timers (console messages).
    void UpdateConsole(float seconds);
    // True when the HUD shows a map view.
    bool HasMapView() const { return false; }

    C_MapObject* currentMapObject = nullptr; // cleared when the scene unloads

private:
    int m_pdaPage = 0;
};

// The map view of the loaded scene.
class MapViewManager {
public:
    // Per-frame map-view camera update.
    static void Update(float seconds);
    // Builds the map view for the scene's "mapper" rectangle and map texture.
    static void InitScene(float xmin, float xmax, float ymin, float ymax, const char* texture);
    // Removes the map view scene's objects and nodes.
    static void ClearScene();

    // The rectangle and texture of the current map view; texture empty without one.
    struct S_Scene {
        float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
        std::string texture;
    };
    static S_Scene s_scene;
};
