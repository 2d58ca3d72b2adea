// The bundle's VST3 factory as any host reads it, through the module's exported functions.

#include <dlfcn.h>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>
#pragma GCC diagnostic pop

#include "TestSupport.h"

using namespace Steinberg;
using namespace velmora::hosttest;

namespace
{
    // The framework adds this class to every factory of a plug-in built with it; it is not one
    // of the plug-in's own classes.
    constexpr const char* compatibilityCategory = "Plugin Compatibility Class";

    // The module's library, entered as a host would, with its factory.
    class ModuleFactory
    {
    public:
        ModuleFactory()
        {
            // Loads the shared library inside the built bundle. RTLD_NOW resolves every symbol at
            // once, so a missing one fails here rather than in the middle of a test, and
            // RTLD_LOCAL keeps its symbols out of the global namespace.
            const auto library = builtBundle().getChildFile ("Contents/x86_64-linux/Velmora.so");
            handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            // If loading fails, handle, entered and factory keep their defaults. The tests check
            // these, and the destructor reads them as nothing to undo.
            if (handle == nullptr)
                return;

            using EntryFn = bool (*) (void*);
            using FactoryFn = IPluginFactory* (*)();

            // ModuleEntry receives the library handle. Its result is kept in entered, so
            // ModuleExit is called only after an entry that succeeded.
            if (auto* entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry")))
                entered = entry (handle);

            // GetPluginFactory is looked up even when ModuleEntry was missing or returned false.
            // This object owns the factory it returns and releases it in the destructor.
            if (auto* getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory")))
                factory = getFactory();
        }

        // Teardown reverses setup: the factory is released, then ModuleExit runs, then the library
        // is unloaded. Release runs code inside the library, so it must come before dlclose.
        ~ModuleFactory()
        {
            if (factory != nullptr)
                factory->release();

            if (handle == nullptr)
                return;

            using ExitFn = bool (*)();

            if (auto* exit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit")); exit != nullptr && entered)
                exit();

            dlclose (handle);
        }

        // Asks the factory for another interface by its ID. A pointer returned here holds a
        // reference that the caller must release, as the first test does. The factory must not be
        // null.
        template <typename Interface>
        Interface* query (const TUID iid) const
        {
            void* result = nullptr;
            return factory->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
        }

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };

    // Copies the 16 bytes of a class ID into a vector, so IDs compare with == and a mismatch
    // prints its bytes.
    std::vector<uint8_t> bytesOf (const TUID cid)
    {
        return { reinterpret_cast<const uint8_t*> (cid), reinterpret_cast<const uint8_t*> (cid) + 16 };
    }

    // Builds an expected 16-byte class ID from three parts: four fixed bytes, then secondWord with
    // its most significant byte first (0x1234ABCD gives 12 34 AB CD), then the eight characters of
    // the fixed string. That makes 4 + 4 + 8 = 16.
    std::vector<uint8_t> classId (uint32_t secondWord)
    {
        std::vector<uint8_t> id { 0xAB, 0xCD, 0xEF, 0x01 };

        for (int shift = 24; shift >= 0; shift -= 8)
            id.push_back ((uint8_t) (secondWord >> shift));

        for (const char c : std::string ("TrnwVlmr"))
            id.push_back ((uint8_t) c);

        return id;
    }
} // namespace

TEST (VST3Factory, DescribesTheVendorAndTheComponentAndControllerClasses)
{
    const ModuleFactory module;
    // When loading fails, dlerror gives the loader's reason.
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo {};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Tarnwick Audio");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, PFactoryInfo::kUnicode);

    auto* factory2 = module.query<IPluginFactory2> (IPluginFactory2_iid);
    auto* factory3 = module.query<IPluginFactory3> (IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    std::vector<std::pair<PClassInfo2, PClassInfoW>> ownClasses;
    int compatibilityClasses = 0;

    // Each class is read through all three factory interfaces. The plain description must agree
    // with the extended one on ID and category, and the Unicode one is checked against it below.
    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo2 info {};
        PClassInfoW infoW {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);

        PClassInfo plain {};
        ASSERT_EQ (module.factory->getClassInfo (i, &plain), kResultOk);
        EXPECT_EQ (bytesOf (plain.cid), bytesOf (info.cid));
        EXPECT_STREQ (plain.category, info.category);

        if (std::strcmp (info.category, compatibilityCategory) == 0)
            ++compatibilityClasses;
        else
            ownClasses.emplace_back (info, infoW);
    }

    // The compatibility class may be absent or appear once. Every other class counts as one of the
    // plug-in's own, and exactly two are expected, in the order of the expected table: processor,
    // then controller.
    EXPECT_LE (compatibilityClasses, 1);
    ASSERT_EQ (ownClasses.size(), 2u);

    const std::tuple<const char*, uint32_t> expected[] { { kVstAudioEffectClass, 0x9182FAEB },
                                                        { kVstComponentControllerClass, 0x1234ABCD } };

    for (size_t i = 0; i < ownClasses.size(); ++i)
    {
        const auto& [info, infoW] = ownClasses[i];
        const auto& [category, secondWord] = expected[i];
        SCOPED_TRACE (category);

        EXPECT_STREQ (info.category, category);
        EXPECT_EQ (bytesOf (info.cid), classId (secondWord));
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.name, "Velmora");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_STREQ (info.vendor, "Tarnwick Audio");
        EXPECT_STREQ (info.version, VELMORA_VERSION);
        EXPECT_STREQ (info.sdkVersion, kVstVersionString); // the SDK the framework carries

        EXPECT_EQ (bytesOf (infoW.cid), bytesOf (info.cid));
        EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (infoW.name))), "Velmora");
        EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (infoW.vendor))), "Tarnwick Audio");
    }

    factory2->release();
    factory3->release();
}

TEST (VST3Factory, CreatesNothingForAnUnknownClass)
{
    const ModuleFactory module;
    ASSERT_NE (module.factory, nullptr);

    // Follows the expected IDs' layout but has a zero second word, which neither own class uses.
    // The factory must refuse to create it and leave the output pointer null.
    const TUID unknown = INLINE_UID (0xABCDEF01, 0x00000000, 0x54726E77, 0x566C6D72);
    void* created = nullptr;

    EXPECT_NE (module.factory->createInstance (unknown, Vst::IComponent_iid, &created), kResultOk);
    EXPECT_EQ (created, nullptr);
}
