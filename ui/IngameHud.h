#pragma once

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

private:
    int m_pdaPage = 0;
};

// The map view of the loaded scene.
class MapViewManager {
public:
    // Per-frame map-view camera update.
    static void Update(float seconds);
};
