#pragma once
#include "ui/OverlayLayer.h"

#include <memory>
#include <string>
#include <vector>

// The global menu manager: overlay layers, the active layer and the fader.
class OverlayManager {
public:
    // Loads the menu layouts, initialises the resource group "shaders" and shows the intro layer.
    void Init();
    // Fader step and update of every visible layer. True while the menus
    // hold the game (the game world is then not updated).
    bool Update(float seconds);
    // Offers a key to the active layer; true when the layer took it.
    bool OnKeyPressed(int keyCode);
    // Plays interface sound n (one of 35).
    void PlaySound(int index);
    // Closes and deletes every layer.
    void DestroyLayers();
    // Hides every layer and rebuilds the special layers.
    void CloseAll();
    // The loading screen: stage 5 starts a scene load, 0 is the scene file,
    // 1 the static collision, 3 the terrain tiles; fraction 0..1.
    void UpdateLoader(int stage, float fraction);

    // The layer of that overlay name (case-insensitive, from the last
    // registered), or null.
    C_OverlayLayer* FindLayer(const char* layerName);
    // Registers a layer (the layout loader, and tests).
    C_OverlayLayer* AddLayer(const std::string& layerName);
    void RemoveLayers();

private:
    std::vector<std::unique_ptr<C_OverlayLayer>> m_layers;
};

extern OverlayManager& g_OverlayManager;

// Per-frame step of the sliding layer elements (while no game runs).
void UpdateElementSlides(float seconds);
