/*
 * Implements the support code for tests that need an Ogre root with no render system, plus
 * temporary folders and whole-file reading and writing. PrivateLogPath makes one temporary folder
 * per process, on first use, for log names given without a folder. HeadlessEngine makes the log
 * manager first, then the root, the default hardware buffer manager, the GPU program and texture
 * managers and a scene manager, and frees them in its destructor. TempFolder makes a unique folder
 * with mkdtemp and removes it recursively, ignoring errors.
 */
#include "support/HeadlessEngine.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tvtest {

std::string PrivateLogPath(const std::string& logFile)
{
    // A name containing a slash is a path already and is used unchanged, as with tmp / "log.txt"
    // in the window tests.
    if (logFile.find('/') != std::string::npos)
        return logFile;
    // One folder per test process, left for the system's temporary cleanup
    // so a failing test's log can still be read.
    static const std::string folder = [] {
        // A function-local static: the lambda runs once per process, on the first bare log name,
        // and every later name shares its folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "trakvolt-logs-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer itself, so the string holds the real
        // folder name afterwards; failure throws instead of returning a path that was never made.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        return pattern;
    }();
    return folder + "/" + logFile;
}

HeadlessEngine::HeadlessEngine(const std::string& logFile) : m_logFile(PrivateLogPath(logFile))
{
    // Made before the root, so the root finds this log manager and its log as the default instead
    // of opening a log of its own.
    m_logManager = new Ogre::LogManager();
    m_logManager->createLog(m_logFile, true, false, false);
    m_root = new Ogre::Root("", "", "");
    m_buffers = new Ogre::DefaultHardwareBufferManager();
    // Scripts that name GPU programs and textures (scene and model packages
    // carry them) parse into programs and textures nothing ever uploads.
    m_programs = new Ogre::GpuProgramManager();
    m_textures = new Ogre::DefaultTextureManager();
    // A generic scene manager, made only after the managers that loading meshes and materials
    // uses.
    m_sceneManager = m_root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "HeadlessScene");
}

HeadlessEngine::~HeadlessEngine()
{
    // The scene manager is destroyed through the root before shutdown; both checks guard a root
    // that was never built.
    if (m_root && m_sceneManager)
        m_root->destroySceneManager(m_sceneManager);
    if (m_root)
        m_root->shutdown();
    delete m_textures;
    delete m_programs;
    delete m_root;
    delete m_buffers;
    delete m_logManager;
}

std::string HeadlessEngine::LogText() const
{
    // Logs an empty trivial line when a log manager still exists, then reads the file; once the
    // engine is gone only the file is read.
    if (Ogre::LogManager::getSingletonPtr())
        Ogre::LogManager::getSingleton().getDefaultLog()->logMessage("", Ogre::LML_TRIVIAL);
    return ReadWholeFile(m_logFile);
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "trakvolt-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, so a destructor never throws
    // here.
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened streams nothing, so the result is an empty string.
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    // Truncates any existing file and writes the bytes unchanged, embedded zero bytes included.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tvtest
