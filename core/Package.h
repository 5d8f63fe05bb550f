#pragma once
#include <OgreArchive.h>
#include <OgreArchiveFactory.h>
#include <OgreResourceGroupManager.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The ".dtf" package: a zip archive whose entries are stored under mapped
// (hashed) names with scrambled contents, registered as archive type "Krv".

// The entry name a requested resource name is stored under. Valid until the next call.
const char* MapPackageEntryName(const char* requested);

// Restores (or, with Scramble, hides) an entry in place; key = the mapped entry name.
void UnscrambleBuffer(size_t size, uint8_t* data, const char* key);
void ScrambleBuffer(size_t size, uint8_t* data, const char* key);

class KorvArchiveFactory : public Ogre::ArchiveFactory {
public:
    ~KorvArchiveFactory() override = default;
    const Ogre::String& getType() const override;
    Ogre::Archive* createInstance(const Ogre::String& name, bool readOnly) override;
    void destroyInstance(Ogre::Archive* archive) override;
};

// Finds resources stored in package locations under their mapped names: the
// engine only knows the names an archive lists. Install once with the factory.
class PackageLoadingListener : public Ogre::ResourceLoadingListener {
public:
    Ogre::DataStreamPtr resourceLoading(const Ogre::String& name, const Ogre::String& group,
                                        Ogre::Resource* resource) override;
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
                              Ogre::DataStreamPtr& dataStream) override {}
    bool resourceCollision(Ogre::Resource* resource, Ogre::ResourceManager* resourceManager) override { return true; }
};

// Registers the "Krv" factory and the package loading listener with the
// engine's managers; calling it again is harmless. The archive manager
// destroys its archives through the factory, so UnregisterPackageArchives,
// which deletes the factory, runs after the engine root is gone.
void RegisterPackageArchives();
void UnregisterPackageArchives();
