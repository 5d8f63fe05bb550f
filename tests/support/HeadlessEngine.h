#pragma once
#include <memory>
#include <string>

namespace Ogre {
class Root;
class SceneManager;
class LogManager;
class DefaultHardwareBufferManager;
class GpuProgramManager;
class TextureManager;
} // namespace Ogre

namespace tvtest {

// An engine root with no render system and no window: enough for scene
// nodes, meshes and skeletons built in code, materials (GPU programs and
// textures parse but never run or upload), resource groups and archives. The log goes to the given file and is not echoed to stdout.
// A log file named without a folder goes into a private temporary folder of
// its own: tests run in parallel processes and must never share one log.
std::string PrivateLogPath(const std::string& logFile);

class HeadlessEngine {
public:
    explicit HeadlessEngine(const std::string& logFile = "headless_log.txt");
    ~HeadlessEngine();
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    Ogre::Root* root() const { return m_root; }
    Ogre::SceneManager* sceneManager() const { return m_sceneManager; }

    // Everything logged since construction (the file is read back).
    std::string LogText() const;

private:
    std::string m_logFile;
    Ogre::LogManager* m_logManager = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::DefaultHardwareBufferManager* m_buffers = nullptr;
    Ogre::GpuProgramManager* m_programs = nullptr;
    Ogre::TextureManager* m_textures = nullptr;
    Ogre::SceneManager* m_sceneManager = nullptr;
};

// A fresh empty folder under the system temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

} // namespace tvtest
