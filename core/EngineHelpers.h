#pragma once
#include "core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ogre {
class Entity;
class Material;
class MovableObject;
class Pass;
class SceneNode;
class SubEntity;
class Technique;
class TextureUnitState;
} // namespace Ogre

// Small helpers over the engine's materials, textures and scene nodes.
// Technique 0 is used unless said otherwise.

void Mat34Copy(const S_Matrix34& from, S_Matrix34& to);

// Sets the material of sub-entity N of the entity attached as the object.
void SetSubEntityMaterial(Ogre::MovableObject* object, unsigned index, const std::string& material);
// Pass N of a material gets the partial lightmap-shade programs.
void SetLightMapShadePrograms(const std::string& material, unsigned pass);
// Pass P (negative counts from the end) and unit U (negative = last) of a
// material get a texture name; nothing happens when they do not exist.
void SetMaterialTextureName(const std::string& material, int pass, int unit, const std::string& texture);
void SetTextureUnitName(const std::string& material, unsigned pass, unsigned unit, const std::string& texture);
// Every unit of the material showing oldName (any case) shows newName instead.
void ReplaceMaterialTexture(const std::string& material, const std::string& oldName, const std::string& newName);

// The last unit of a pass whose texture name contains "LightingMap"; its name
// goes to nameOut. Null for a null pass or one without units.
Ogre::TextureUnitState* FindLightingMapUnit(Ogre::Pass* pass, std::string* nameOut = nullptr);
// The last unit of a pass whose texture name contains "cld".
Ogre::TextureUnitState* FindCldTextureUnit(Ogre::Pass* pass);
// The last pass of a technique with a vertex program whose name lacks "Fog".
Ogre::Pass* FindFogPass(Ogre::Technique* technique);

// Sub-mesh N's material of the node's first entity: pass 0 gets four texture
// units, all clamped.
void SetNodeTextureAddressing(Ogre::SceneNode* node, unsigned subMesh);
// Every cube-map unit of every material of the node's entities and of its children.
void WalkNodeTextures(Ogre::SceneNode* node, std::vector<Ogre::TextureUnitState*>& cubeUnits);
// Materials (each once) of the node's entities and its children with a unit
// showing the texture (any case).
void CollectNodeTextureUnits(Ogre::SceneNode* node, const std::string& texture, std::vector<Ogre::Material*>& materials);
// For each sub-entity of the node's entities and its children: the last pass
// of technique 0 whose vertex program is the given one (any case).
void ForEachNodeMaterial(Ogre::SceneNode* node, const std::string& vertexProgram, std::vector<Ogre::Pass*>* passes,
                         std::vector<Ogre::SubEntity*>* subEntities, std::vector<Ogre::Material*>* materials);
// The lighting-map texture of an entity's sub-mesh 0 material; empty otherwise.
std::string FindEntityLightingMap(Ogre::MovableObject* object);
// Copies the entities attached to one node onto another as new entities.
void ScanSceneEntities(Ogre::SceneNode* source, Ogre::SceneNode* target);
// Detaches and destroys a movable object, then destroys its node.
void DestroyObjectAndNode(Ogre::MovableObject* object, Ogre::SceneNode* node);
// Level 0 of a texture as bytes (width x height x bytes per pixel), owned by
// the caller (delete[]); null without texture. Format and size go to the outs.
uint8_t* LoadTexturePixels(const std::string& texture, int* width = nullptr, int* height = nullptr,
                           int* bytesPerPixel = nullptr, int* format = nullptr);
