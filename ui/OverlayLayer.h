#pragma once
#include <memory>
#include <string>
#include <vector>

// Least form of the menu layers the music selector and other callers reach
// by name: a layer holds named elements that show, hide, slide and carry a
// caption. The real layers (built from the XML layouts) replace the insides.
struct S_LayerElement {
    std::string name;
    std::string caption;
    bool shown = false;
    bool slideInward = false;  // the direction of the last slide started
    float slideValue = 0.0f;   // the value handed with it

    // Shows or hides the element (at once in this form).
    static void Show(S_LayerElement* element, bool show, float delay);
    // Starts or re-targets the element's slide in or out.
    static void StartSlide(S_LayerElement* element, bool inward, float value);
    // Looks the text id up in the text table and sets it as the caption.
    static void SetTextKey(const char* textId, S_LayerElement* element);
};

class C_OverlayLayer {
public:
    explicit C_OverlayLayer(std::string layerName) : name(std::move(layerName)) {}

    // The element of that name (case-insensitive, from the last), or null.
    static S_LayerElement* FindElement(C_OverlayLayer* layer, const char* elementName);
    // Adds an element (the layout loader, and tests).
    S_LayerElement* AddElement(const std::string& elementName);

    std::string name;
    std::vector<std::unique_ptr<S_LayerElement>> elements;
};
