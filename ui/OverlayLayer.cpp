/*
 * Keeps layers and their elements by name, owned through vectors of unique_ptr, so returned raw
 * pointers stay valid until their owner clears the vector. The element operations are static and
 * take the element pointer, so a failed FindElement can be passed straight in: each does nothing
 * on null. Show applies at once and ignores the delay.
 */
#include "ui/OverlayLayer.h"

#include "core/TextManager.h"
#include "ui/OverlayManager.h"

#include <strings.h>

void S_LayerElement::Show(S_LayerElement* element, bool show, float delay)
{
    if (element)
        element->shown = show;
}

void S_LayerElement::StartSlide(S_LayerElement* element, bool inward, float value)
{
    if (!element)
        return;
    element->slideInward = inward;
    element->slideValue = value;
    // Only an inward slide marks the element shown; an outward slide leaves the shown flag as it
    // was.
    if (inward)
        element->shown = true;
}

void S_LayerElement::SetTextKey(const char* textId, S_LayerElement* element)
{
    // A null text id is looked up as the empty string.
    if (element)
        element->caption = g_TextManager.GetText(textId ? textId : "");
}

S_LayerElement* C_OverlayLayer::FindElement(C_OverlayLayer* layer, const char* elementName)
{
    if (!layer || !elementName)
        return nullptr;
    // Searching from the back makes the most recently added element win when two share a name.
    for (size_t i = layer->elements.size(); i-- > 0;)
        if (strcasecmp(layer->elements[i]->name.c_str(), elementName) == 0)
            return layer->elements[i].get();
    return nullptr;
}

S_LayerElement* C_OverlayLayer::AddElement(const std::string& elementName)
{
    elements.push_back(std::make_unique<S_LayerElement>());
    elements.back()->name = elementName;
    return elements.back().get();
}

C_OverlayLayer* OverlayManager::FindLayer(const char* layerName)
{
    if (!layerName)
        return nullptr;
    for (size_t i = m_layers.size(); i-- > 0;)
        if (strcasecmp(m_layers[i]->name.c_str(), layerName) == 0)
            return m_layers[i].get();
    return nullptr;
}

C_OverlayLayer* OverlayManager::AddLayer(const std::string& layerName)
{
    m_layers.push_back(std::make_unique<C_OverlayLayer>(layerName));
    return m_layers.back().get();
}

void OverlayManager::RemoveLayers()
{
    // Destroys every layer and, through them, every element, so any pointer from FindLayer,
    // AddLayer, FindElement or AddElement dangles afterwards.
    m_layers.clear();
}
