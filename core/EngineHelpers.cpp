/*
 * Helpers that look up engine materials by name and edit their passes and texture units, search
 * scene nodes and their children for entity materials, copy or destroy scene objects, and copy a
 * texture's top level into a byte buffer the caller owns. Materials come from the material manager
 * across all resource groups, and most helpers touch only technique 0. Node walks visit a node
 * before its children and look only at each node's first attached object, and only when it is an
 * entity. Where a material, pass, unit or object is missing, the helpers return early, giving null
 * or an empty string where they return something.
 */
#include "core/EngineHelpers.h"

#include "core/Resources.h"

#include <Ogre.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// RGN_AUTODETECT searches every resource group, so callers pass only the material name; the result
// is a null pointer when no material has that name.
Ogre::MaterialPtr GetMaterial(const std::string& name)
{
    return Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_AUTODETECT);
}

// Null for a null material or one without techniques; callers then skip their work.
Ogre::Technique* FirstTechnique(const Ogre::MaterialPtr& material)
{
    return (material && material->getNumTechniques() > 0) ? material->getTechnique(0) : nullptr;
}

// Case-insensitive comparison, so "Rock.dds" and "rock.DDS" count as the same name.
bool SameName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The first attached object of a node when it is an entity.
Ogre::Entity* NodeEntity(Ogre::SceneNode* node)
{
    // Only the object at attachment index 0 is looked at; a node whose entity is attached after
    // some other object yields null.
    if (!node || node->numAttachedObjects() == 0)
        return nullptr;
    Ogre::MovableObject* object = node->getAttachedObject(0);
    return object->getMovableType() == "Entity" ? static_cast<Ogre::Entity*>(object) : nullptr;
}

// Pre-order depth-first walk: the node itself, then each child subtree in child order, with every
// child treated as a scene node.
template <typename Visit>
void ForNodeAndChildren(Ogre::SceneNode* node, Visit&& visit)
{
    if (!node)
        return;
    visit(node);
    for (Ogre::Node* child : node->getChildren())
        ForNodeAndChildren(static_cast<Ogre::SceneNode*>(child), visit);
}

} // namespace

void Mat34Copy(const S_Matrix34& from, S_Matrix34& to)
{
    // Copies the whole element array bytewise, so every entry of to is replaced.
    std::memcpy(to.m, from.m, sizeof to.m);
}

void SetSubEntityMaterial(Ogre::MovableObject* object, unsigned index, const std::string& material)
{
    // Anything other than an entity, and a sub-entity index past the end, leaves the object
    // untouched.
    if (!object || object->getMovableType() != "Entity")
        return;
    auto* entity = static_cast<Ogre::Entity*>(object);
    if (index < entity->getNumSubEntities())
        entity->getSubEntity(index)->setMaterialName(material);
}

void SetLightMapShadePrograms(const std::string& material, unsigned pass)
{
    // A pass index past the end of technique 0 is ignored; otherwise that pass's vertex and
    // fragment programs are both replaced by name.
    Ogre::Technique* technique = FirstTechnique(GetMaterial(material));
    if (!technique || pass >= technique->getNumPasses())
        return;
    technique->getPass(pass)->setVertexProgram("LMapShadePartialVS");
    technique->getPass(pass)->setFragmentProgram("LMapShadePartialPS");
}

void SetMaterialTextureName(const std::string& material, int pass, int unit, const std::string& texture)
{
    Ogre::Technique* technique = FirstTechnique(GetMaterial(material));
    if (!technique)
        return;
    const int passes = static_cast<int>(technique->getNumPasses());
    // A negative pass counts back from the end: with 3 passes, -1 becomes 2 and -3 becomes 0,
    // while -4 becomes -1 and is rejected below.
    if (pass < 0)
        pass += passes;
    if (pass < 0 || pass >= passes)
        return;
    Ogre::Pass* p = technique->getPass(static_cast<unsigned short>(pass));
    const int units = static_cast<int>(p->getNumTextureUnitStates());
    // A pass with no units has no last unit to pick, so it is left alone.
    if (units == 0)
        return;
    // Any negative unit, not only -1, selects the last unit; with 4 units, -2 still picks unit 3.
    if (unit < 0)
        unit = units - 1;
    if (unit >= units)
        return;
    p->getTextureUnitState(static_cast<unsigned short>(unit))->setTextureName(texture);
}

void SetTextureUnitName(const std::string& material, unsigned pass, unsigned unit, const std::string& texture)
{
    // Plain indices here: no counting from the end, and an out-of-range pass or unit does nothing.
    Ogre::Technique* technique = FirstTechnique(GetMaterial(material));
    if (!technique || pass >= technique->getNumPasses())
        return;
    Ogre::Pass* p = technique->getPass(pass);
    if (unit < p->getNumTextureUnitStates())
        p->getTextureUnitState(unit)->setTextureName(texture);
}

void ReplaceMaterialTexture(const std::string& material, const std::string& oldName, const std::string& newName)
{
    Ogre::MaterialPtr m = GetMaterial(material);
    if (!m)
        return;
    // Every technique and pass is searched, not only technique 0, and every matching unit is
    // renamed, not only the first.
    for (Ogre::Technique* technique : m->getTechniques())
        for (Ogre::Pass* pass : technique->getPasses())
            for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                if (SameName(unit->getTextureName(), oldName))
                    unit->setTextureName(newName);
}

Ogre::TextureUnitState* FindLightingMapUnit(Ogre::Pass* pass, std::string* nameOut)
{
    if (!pass)
        return nullptr;
    // Walks units from last to first, so when several names contain the substring the
    // highest-index unit is returned; the substring match is case-sensitive.
    for (int i = static_cast<int>(pass->getNumTextureUnitStates()) - 1; i >= 0; --i) {
        Ogre::TextureUnitState* unit = pass->getTextureUnitState(static_cast<unsigned short>(i));
        if (unit->getTextureName().find("LightingMap") != std::string::npos) {
            if (nameOut)
                *nameOut = unit->getTextureName();
            return unit;
        }
    }
    return nullptr;
}

Ogre::TextureUnitState* FindCldTextureUnit(Ogre::Pass* pass)
{
    if (!pass)
        return nullptr;
    // Same backward search as FindLightingMapUnit, with a case-sensitive match on "cld" anywhere
    // in the name.
    for (int i = static_cast<int>(pass->getNumTextureUnitStates()) - 1; i >= 0; --i) {
        Ogre::TextureUnitState* unit = pass->getTextureUnitState(static_cast<unsigned short>(i));
        if (unit->getTextureName().find("cld") != std::string::npos)
            return unit;
    }
    return nullptr;
}

Ogre::Pass* FindFogPass(Ogre::Technique* technique)
{
    if (!technique)
        return nullptr;
    // Passes are scanned from last to first; passes without a vertex program are skipped, and the
    // first one found whose program name does not contain "Fog" is returned.
    for (int i = static_cast<int>(technique->getNumPasses()) - 1; i >= 0; --i) {
        Ogre::Pass* pass = technique->getPass(static_cast<unsigned short>(i));
        if (pass->hasVertexProgram() && pass->getVertexProgramName().find("Fog") == std::string::npos)
            return pass;
    }
    return nullptr;
}

void SetNodeTextureAddressing(Ogre::SceneNode* node, unsigned subMesh)
{
    Ogre::Entity* entity = NodeEntity(node);
    if (!entity || subMesh >= entity->getNumSubEntities())
        return;
    // Only technique 0, pass 0 of the sub-entity's material changes; the edit is made on the
    // material itself, so other users of that material see it too.
    Ogre::Technique* technique = FirstTechnique(entity->getSubEntity(subMesh)->getMaterial());
    if (!technique || technique->getNumPasses() == 0)
        return;
    Ogre::Pass* pass = technique->getPass(0);
    // Pads pass 0 with empty units until it has four, e.g. a pass with one unit gets three new
    // ones; a pass with more than four keeps them all.
    while (pass->getNumTextureUnitStates() < 4)
        pass->createTextureUnitState();
    // Every unit is clamped, the original ones and any beyond the fourth included.
    for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
        unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
}

void WalkNodeTextures(Ogre::SceneNode* node, std::vector<Ogre::TextureUnitState*>& cubeUnits)
{
    // Unlike most helpers here, each sub-entity material is searched through all its techniques
    // and passes.
    ForNodeAndChildren(node, [&](Ogre::SceneNode* n) {
        Ogre::Entity* entity = NodeEntity(n);
        if (!entity)
            return;
        for (unsigned s = 0; s < entity->getNumSubEntities(); ++s) {
            Ogre::MaterialPtr material = entity->getSubEntity(s)->getMaterial();
            if (!material)
                continue;
            // A unit is appended only when it is a cube map and not already in the list by
            // pointer; entries the caller put in beforehand stay and also block duplicates, so
            // repeated calls add each unit once.
            for (Ogre::Technique* technique : material->getTechniques())
                for (Ogre::Pass* pass : technique->getPasses())
                    for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                        if (unit->getTextureType() == Ogre::TEX_TYPE_CUBE_MAP &&
                            std::find(cubeUnits.begin(), cubeUnits.end(), unit) == cubeUnits.end())
                            cubeUnits.push_back(unit);
        }
    });
}

void CollectNodeTextureUnits(Ogre::SceneNode* node, const std::string& texture, std::vector<Ogre::Material*>& materials)
{
    ForNodeAndChildren(node, [&](Ogre::SceneNode* n) {
        Ogre::Entity* entity = NodeEntity(n);
        if (!entity)
            return;
        // Sub-entities are visited from last to first, so each entity's materials are appended in
        // that order.
        for (int s = static_cast<int>(entity->getNumSubEntities()) - 1; s >= 0; --s) {
            Ogre::MaterialPtr material = entity->getSubEntity(static_cast<unsigned>(s))->getMaterial();
            Ogre::Technique* technique = FirstTechnique(material);
            // Skips a sub-entity without technique 0 and a material already listed, including one
            // the caller put in, so each material appears once.
            if (!technique || std::find(materials.begin(), materials.end(), material.get()) != materials.end())
                continue;
            // Only technique 0 is checked; shows becomes true when any unit of any of its passes
            // names the texture, case-insensitively.
            bool shows = false;
            for (Ogre::Pass* pass : technique->getPasses())
                for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                    shows = shows || SameName(unit->getTextureName(), texture);
            if (shows)
                materials.push_back(material.get());
        }
    });
}

void ForEachNodeMaterial(Ogre::SceneNode* node, const std::string& vertexProgram, std::vector<Ogre::Pass*>* passes,
                         std::vector<Ogre::SubEntity*>* subEntities, std::vector<Ogre::Material*>* materials)
{
    ForNodeAndChildren(node, [&](Ogre::SceneNode* n) {
        Ogre::Entity* entity = NodeEntity(n);
        if (!entity)
            return;
        for (unsigned s = 0; s < entity->getNumSubEntities(); ++s) {
            Ogre::SubEntity* sub = entity->getSubEntity(s);
            Ogre::MaterialPtr material = sub->getMaterial();
            Ogre::Technique* technique = FirstTechnique(material);
            if (!technique)
                continue;
            Ogre::Pass* match = nullptr;
            // Searches technique 0's passes from last to first and stops at the first match, so
            // the highest-index pass with that vertex program is taken.
            for (int p = static_cast<int>(technique->getNumPasses()) - 1; p >= 0 && !match; --p) {
                Ogre::Pass* pass = technique->getPass(static_cast<unsigned short>(p));
                if (pass->hasVertexProgram() && SameName(pass->getVertexProgramName(), vertexProgram))
                    match = pass;
            }
            if (!match)
                continue;
            // With a materials list, a material already in it is skipped, so a material shared by
            // several sub-entities adds one entry to each list; without one, every matching
            // sub-entity adds its pass and sub-entity, duplicates included.
            if (materials && std::find(materials->begin(), materials->end(), material.get()) != materials->end())
                continue;
            // When all three lists are given and start equally long, they grow together, so entry
            // i of each belongs to the same sub-entity.
            if (passes)
                passes->push_back(match);
            if (subEntities)
                subEntities->push_back(sub);
            if (materials)
                materials->push_back(material.get());
        }
    });
}

std::string FindEntityLightingMap(Ogre::MovableObject* object)
{
    if (!object || object->getMovableType() != "Entity")
        return std::string();
    auto* entity = static_cast<Ogre::Entity*>(object);
    if (entity->getNumSubEntities() == 0)
        return std::string();
    // Only sub-entity 0's material and its technique 0 are examined.
    Ogre::Technique* technique = FirstTechnique(entity->getSubEntity(0)->getMaterial());
    if (!technique)
        return std::string();
    // Passes are tried from last to first, and within a pass the last matching unit wins, so the
    // result is the lighting map of the highest pass that has one.
    for (int p = static_cast<int>(technique->getNumPasses()) - 1; p >= 0; --p) {
        std::string name;
        if (FindLightingMapUnit(technique->getPass(static_cast<unsigned short>(p)), &name))
            return name;
    }
    return std::string();
}

void ScanSceneEntities(Ogre::SceneNode* source, Ogre::SceneNode* target)
{
    if (!source || !target)
        return;
    // Only objects attached directly to source are copied; its child nodes are not visited.
    for (unsigned i = 0; i < source->numAttachedObjects(); ++i) {
        Ogre::MovableObject* object = source->getAttachedObject(i);
        if (object->getMovableType() != "Entity")
            continue;
        auto* entity = static_cast<Ogre::Entity*>(object);
        // The copy shares the source's mesh under a fresh name from MakeUniqueName and is created
        // by the source entity's own scene manager.
        Ogre::Entity* copy = entity->_getManager()->createEntity(MakeUniqueName(), entity->getMesh());
        target->attachObject(copy);
        // Of the source entity's settings, only shadow casting and the render queue group are
        // carried to the copy.
        copy->setCastShadows(entity->getCastShadows());
        copy->setRenderQueueGroup(entity->getRenderQueueGroup());
    }
}

void DestroyObjectAndNode(Ogre::MovableObject* object, Ogre::SceneNode* node)
{
    // The scene manager comes from the object when there is one, otherwise from the node's
    // creator; with both null nothing happens.
    Ogre::SceneManager* scene = object ? object->_getManager() : (node ? node->getCreator() : nullptr);
    if (!scene)
        return;
    if (object) {
        // The object is detached and destroyed first, and the node is destroyed last, once the
        // object is off it.
        object->detachFromParent();
        scene->destroyMovableObject(object);
    }
    if (node)
        scene->destroySceneNode(node);
}

uint8_t* LoadTexturePixels(const std::string& texture, int* width, int* height, int* bytesPerPixel, int* format)
{
    Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    if (!textures)
        return nullptr;
    // An already loaded texture is read as it is and stays loaded afterwards.
    Ogre::TexturePtr tex = textures->getByName(texture, Ogre::RGN_AUTODETECT);
    bool loadedHere = false;
    if (!tex) {
        // An unloaded texture is loaded only if the resource exists, into the "texture" group as a
        // 2D texture with default mipmaps and gamma 1.0; loadedHere marks it for unloading once
        // the pixels are copied.
        if (!TextureResourceExists(texture))
            return nullptr;
        tex = textures->load(texture, "texture", Ogre::TEX_TYPE_2D, Ogre::MIP_DEFAULT, 1.0f);
        loadedHere = true;
    }
    if (!tex)
        return nullptr;
    Ogre::HardwarePixelBufferSharedPtr buffer = tex->getBuffer(0, 0);
    if (!buffer) {
        // A texture manager without a render system keeps no pixels.
        if (loadedHere)
            tex->unload();
        return nullptr;
    }
    const Ogre::PixelFormat pixelFormat = buffer->getFormat();
    const size_t bpp = Ogre::PixelUtil::getNumElemBytes(pixelFormat);
    const size_t w = buffer->getWidth(), h = buffer->getHeight();
    // The buffer holds width x height x bytes per pixel: a 256 x 128 texture of 4-byte pixels
    // needs 131072 bytes.
    uint8_t* pixels = new uint8_t[w * h * bpp];
    // Level 0 of face 0, copied out row by row in the texture's own format.
    buffer->blitToMemory(Ogre::PixelBox(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, pixelFormat, pixels));
    // A texture loaded only for this call is unloaded again, after the copy.
    if (loadedHere)
        tex->unload();
    if (width)
        *width = static_cast<int>(w);
    if (height)
        *height = static_cast<int>(h);
    if (bytesPerPixel)
        *bytesPerPixel = static_cast<int>(bpp);
    // The format out-parameter receives the engine's pixel format enum value as an int.
    if (format)
        *format = static_cast<int>(pixelFormat);
    return pixels;
}
