// libFuzzer target: fuzzed bytes read as the serialized fields of a script object whose class
// holds a field of every kind the script field serializer handles (numbers, strings, engine
// value types, enums, curves, gradients, offsets, styles, references, arrays, lists, nested
// classes and structs), then the object written and read back again.
//
// The same bytes are read as the fields of the UI library's event system, input modules,
// raycasters, event trigger, images, raw image, mask, vertex effects, layout element, controls,
// layout groups, fitters, canvas scaler, text and input field too.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write the seeds (filled objects' fields)
// there at start-up (tests/fuzz/corpus/script_fields/ holds them).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tests/fuzz/FuzzRead.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/Serialization/ScriptSerialization.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/ui/EventSystems.h"
#include "scripting/ui/AutoLayout.h"
#include "scripting/ui/Controls.h"
#include "scripting/ui/Graphics.h"
#include "scripting/ui/InputField.h"
#include "scripting/ui/Text.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/List.h"

namespace fuzzscript
{
// The one-byte underlying type makes FuzzScript's byteEnum field narrower than an enum left at the
// default int size.
enum FuzzByteEnum : uint8_t { kFuzzByteEnumA = 1 };
TALVEX_DECLARE_ENUM(FuzzByteEnum);
TALVEX_ENUM_CLASS(FuzzByteEnum, "Assembly-CSharp", "FuzzTest", "FuzzByteEnum")

struct FuzzPoint { int32_t x; bool flag; TALVEX_VALUE_TYPE(FuzzPoint); };
// A reference type with a string and an array of its own, so the item and items fields of
// FuzzScript lead the serializer into containers below the top level.
struct FuzzItem : TalvexObject { int32_t value; TalvexString* label; TalvexArrayOf<bool>* flags; TALVEX_OBJECT(FuzzItem); };
// The root object of the first pass in LLVMFuzzerTestOneInput. The TALVEX_CLASS table further down
// names these members one by one, so a member added here needs a TALVEX_FIELD entry there as well.
struct FuzzScript : KyrelEngine::TalvexBehaviour
{
    bool b; int32_t i; float f; double d; uint8_t by; int8_t sb; TalvexString* s;
    KyrelEngine::Vector2 v2; KyrelEngine::Vector3 v3; KyrelEngine::Vector4 v4; KyrelEngine::Rect r;
    KyrelEngine::Quaternion q; KyrelEngine::Matrix4x4 m; KyrelEngine::Bounds bounds; KyrelEngine::Color c;
    KyrelEngine::Color32 c32; KyrelEngine::LayerMask mask; FuzzByteEnum byteEnum;
    KyrelEngine::AnimationCurve* curve; KyrelEngine::Gradient* gradient; KyrelEngine::RectOffset* offset;
    KyrelEngine::GUIStyle* style; KyrelEngine::GameObject* gameObject;
    TalvexArrayOf<int32_t>* ints; TalvexArrayOf<bool>* bools; TalvexArrayOf<TalvexString*>* strings;
    TalvexArrayOf<KyrelEngine::Matrix4x4>* matrices; TalvexArrayOf<KyrelEngine::AnimationCurve*>* curves;
    TalvexArrayOf<KyrelEngine::GUIStyle*>* styles; TalvexArrayOf<KyrelEngine::RectOffset*>* offsets;
    TalvexArrayOf<KyrelEngine::GameObject*>* gameObjects; TalvexList<int64_t>* longs; TalvexList<TalvexString*>* stringList;
    FuzzItem* item; TalvexArrayOf<FuzzItem*>* items; TalvexArrayOf<FuzzPoint>* points; FuzzPoint point;
    TALVEX_OBJECT(FuzzScript);
};

constexpr uint32_t kPublic = kTalvexFieldPublic;
// FuzzPoint and FuzzItem occur as field types inside FuzzScript and carry the serializable
// attribute. FuzzScript is handed to the transfer as the root class and is declared without it.
TALVEX_VALUE_TYPE_CLASS(FuzzPoint, "Assembly-CSharp", "FuzzTest", "FuzzPoint", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(x, kPublic); TALVEX_FIELD(flag, kPublic);
}
TALVEX_CLASS(FuzzItem, TalvexObject, "Assembly-CSharp", "FuzzTest", "FuzzItem", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(value, kPublic); TALVEX_FIELD(label, kPublic); TALVEX_FIELD(flags, kPublic);
}
// The namespace and class strings here must match the ones LLVMFuzzerInitialize passes to
// FindScriptingClass. If the lookup comes back null, LLVMFuzzerTestOneInput returns before it
// reads a byte, UI classes included, and the run tests nothing.
TALVEX_CLASS(FuzzScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "FuzzTest", "FuzzScript", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(b, kPublic); TALVEX_FIELD(i, kPublic); TALVEX_FIELD(f, kPublic); TALVEX_FIELD(d, kPublic);
    TALVEX_FIELD(by, kPublic); TALVEX_FIELD(sb, kPublic); TALVEX_FIELD(s, kPublic);
    TALVEX_FIELD(v2, kPublic); TALVEX_FIELD(v3, kPublic); TALVEX_FIELD(v4, kPublic); TALVEX_FIELD(r, kPublic);
    TALVEX_FIELD(q, kPublic); TALVEX_FIELD(m, kPublic); TALVEX_FIELD(bounds, kPublic); TALVEX_FIELD(c, kPublic);
    TALVEX_FIELD(c32, kPublic); TALVEX_FIELD(mask, kPublic); TALVEX_FIELD(byteEnum, kPublic);
    TALVEX_FIELD(curve, kPublic); TALVEX_FIELD(gradient, kPublic); TALVEX_FIELD(offset, kPublic);
    TALVEX_FIELD(style, kPublic); TALVEX_FIELD(gameObject, kPublic);
    TALVEX_FIELD(ints, kPublic); TALVEX_FIELD(bools, kPublic); TALVEX_FIELD(strings, kPublic);
    TALVEX_FIELD(matrices, kPublic); TALVEX_FIELD(curves, kPublic); TALVEX_FIELD(styles, kPublic);
    TALVEX_FIELD(offsets, kPublic); TALVEX_FIELD(gameObjects, kPublic); TALVEX_FIELD(longs, kPublic);
    TALVEX_FIELD(stringList, kPublic); TALVEX_FIELD(item, kPublic); TALVEX_FIELD(items, kPublic);
    TALVEX_FIELD(points, kPublic); TALVEX_FIELD(point, kPublic);
}

// Drops each console message, so that reports raised while reading damaged fields neither flood
// the output nor slow the run.
int QuietConsole(int, const char*, va_list)
{
    return 0;
}

// Filled in once by LLVMFuzzerInitialize. WriteFields and ReadFields use it as a default argument,
// and C++ evaluates that at each call, so they see the class found at start-up and not this null.
ScriptingClassPtr s_Class = nullptr;
// The UI library's components whose fields scenes carry (namespace, class).
struct UIClassName
{
    const char* space;
    const char* name;
};
// The order matters: WriteUISeeds picks EventSystem, EventTrigger and Image by their positions 0,
// 4 and 5 and casts without a check. An entry inserted before them would send an object into the
// wrong cast, so add new classes at the end.
const UIClassName kUIClasses[] = {
    {"KyrelEngine.EventSystems", "EventSystem"}, {"KyrelEngine.EventSystems", "StandaloneInputModule"},
    {"KyrelEngine.EventSystems", "TouchInputModule"}, {"KyrelEngine.EventSystems", "PhysicsRaycaster"},
    {"KyrelEngine.EventSystems", "EventTrigger"}, {"KyrelEngine.UI", "Image"}, {"KyrelEngine.UI", "RawImage"},
    {"KyrelEngine.UI", "Mask"}, {"KyrelEngine.UI", "Shadow"}, {"KyrelEngine.UI", "Outline"},
    {"KyrelEngine.UI", "GraphicRaycaster"}, {"KyrelEngine.UI", "LayoutElement"}, {"KyrelEngine.UI", "Selectable"},
    {"KyrelEngine.UI", "Button"}, {"KyrelEngine.UI", "Toggle"}, {"KyrelEngine.UI", "ToggleGroup"}, {"KyrelEngine.UI", "Slider"},
    {"KyrelEngine.UI", "Scrollbar"}, {"KyrelEngine.UI", "ScrollRect"}, {"KyrelEngine.UI", "HorizontalLayoutGroup"},
    {"KyrelEngine.UI", "VerticalLayoutGroup"}, {"KyrelEngine.UI", "GridLayoutGroup"}, {"KyrelEngine.UI", "ContentSizeFitter"},
    {"KyrelEngine.UI", "AspectRatioFitter"}, {"KyrelEngine.UI", "CanvasScaler"}, {"KyrelEngine.UI", "Text"},
    {"KyrelEngine.UI", "InputField"},
};
// Follows the table by itself: 27 entries now, and one more with each added row, which also sizes
// s_UIClasses.
constexpr size_t kUIClassCount = sizeof(kUIClasses) / sizeof(kUIClasses[0]);
// Runs parallel to kUIClasses, so index i means the same class in both. An entry stays null when
// its class was not found, and the loops over this array skip it.
ScriptingClassPtr s_UIClasses[kUIClassCount] = {};

// Serializes the fields of the object into a byte array, in the form ReadFields takes back. The
// class must be the object's own, since it decides which fields are visited; left out, it means
// FuzzScript.
DynamicArray<uint8_t> WriteFields(ScriptingObjectPtr object, ScriptingClassPtr klass = s_Class)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    MemoryCacherWrite cacher(bytes, MemoryCacherWrite::kDefaultBlockSize);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    TransferScriptFieldsWrite(transfer, object, klass, nullptr);
    // The writer goes through cached blocks, so it has to be completed before the array is handed
    // back. Callers use its data and size at once and do nothing further to finish it.
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Reads the bytes into the fields of an existing object, going by the class given. Raw fuzz input
// and the output of WriteFields both come through here, so the two passes of a run use the same
// reader.
void ReadFields(ScriptingObjectPtr object, const uint8_t* data, size_t size, ScriptingClassPtr klass = s_Class)
{
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer) { TransferScriptFieldsRead(transfer, object, klass, nullptr); });
}

void WriteSeedFile(const char* folder, const char* name, const DynamicArray<uint8_t>& bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    // The folder must already exist. When the file can't be opened the seed is skipped without a
    // message, and start-up goes on. Binary mode keeps the bytes unchanged on platforms that
    // translate line ends.
    if (FILE* file = fopen(path.c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
}

// The UI components with their settings, and a trigger with a click entry calling a method.
void WriteUISeeds(const char* folder)
{
    namespace ES = KyrelEngine::EventSystems;
    for (size_t i = 0; i < kUIClassCount; ++i)
    {
        if (s_UIClasses[i] == nullptr)
            continue;
        ScriptingObjectPtr object = CreateScriptingObject(s_UIClasses[i]);
        TalvexObject* raised = nullptr;
        // This comes before the settings below, because defaults applied later could overwrite the
        // values chosen there.
        TalvexRuntimeObjectInit(static_cast<TalvexObject*>(object), &raised);  // the settings' defaults
        // Position 0 in kUIClasses is EventSystem.
        if (i == 0)
            static_cast<ES::EventSystem*>(static_cast<TalvexObject*>(object))->m_DragThreshold = 7;
        // Position 4 is EventTrigger. Its list of entries is created here, but the call list
        // inside the entry's callback is used straight away, so EventTriggerEntry_New has to
        // return an entry with those parts already in place.
        if (i == 4)
        {
            ES::EventTrigger* trigger = static_cast<ES::EventTrigger*>(static_cast<TalvexObject*>(object));
            trigger->delegates = TalvexList_New<ES::EventTriggerEntry*>();
            ES::EventTriggerEntry* entry = ES::EventTriggerEntry_New();
            KyrelEngine::Events::PersistentCall* call = KyrelEngine::Events::PersistentCall_New();
            call->m_MethodName = TalvexStringNew("OnClicked");
            call->m_Mode = KyrelEngine::Events::PersistentListenerMode::Void;
            TalvexList_Add(entry->callback->m_PersistentCalls->m_Calls, call);
            TalvexList_Add(trigger->delegates, entry);
        }
        // Position 5 is Image. The fill settings are chosen together: a filled image with a radial
        // method, a quarter of it (0.25) shown.
        if (i == 5)
        {
            KyrelEngine::UI::Image* image = static_cast<KyrelEngine::UI::Image*>(static_cast<TalvexObject*>(object));
            image->m_Type = KyrelEngine::UI::ImageType_Filled;
            image->m_FillMethod = KyrelEngine::UI::FillMethod_Radial180;
            image->m_FillOrigin = 3;
            image->m_FillAmount = 0.25f;
        }
        // From here on the classes are told apart by name, so these cases don't depend on the
        // table's order. The name also forms the seed's file name without the namespace, so two
        // classes of the same name in different namespaces would write to one file.
        const std::string name = kUIClasses[i].name;
        TalvexObject* managed = static_cast<TalvexObject*>(object);
        if (name == "Toggle")
            static_cast<KyrelEngine::UI::Toggle*>(managed)->m_IsOn = true;
        if (name == "GridLayoutGroup")
        {
            // A count below 1 and a cell that takes no room, as damaged data may hold them.
            static_cast<KyrelEngine::UI::GridLayoutGroup*>(managed)->m_ConstraintCount = 0;
            static_cast<KyrelEngine::UI::GridLayoutGroup*>(managed)->m_CellSize = KyrelEngine::Vector2{0.0f, 0.0f};
        }
        if (name == "CanvasScaler")
            static_cast<KyrelEngine::UI::CanvasScaler*>(managed)->m_DefaultSpriteDPI = 0.0f;
        if (name == "Scrollbar")
            static_cast<KyrelEngine::UI::Scrollbar*>(managed)->m_NumberOfSteps = 5;
        if (name == "Text")
        {
            // Markup and a size beyond the range a load keeps, in a bottom-right, best-fit text.
            KyrelEngine::UI::Text* text = static_cast<KyrelEngine::UI::Text*>(managed);
            text->m_Text = TalvexStringNew("<b>Kyrel</b>\n<color=#ff0000>text</color>");
            text->m_FontData.m_FontSize = 500;
            text->m_FontData.m_MinSize = -3;
            text->m_FontData.m_BestFit = true;
            text->m_FontData.m_Alignment = KyrelEngine::UI::TextAnchor_LowerRight;
            text->m_FontData.m_HorizontalOverflow = KyrelEngine::HorizontalWrapMode_Overflow;
            text->m_FontData.m_LineSpacing = 1.5f;
        }
        if (name == "InputField")
        {
            // A content type beyond the presets, a negative limit, a content ending in half a
            // surrogate pair and an end-of-edit listener, as damaged data may hold them.
            KyrelEngine::UI::InputField* field = static_cast<KyrelEngine::UI::InputField*>(managed);
            field->m_ContentType = KyrelEngine::UI::InputFieldContentType(42);
            field->m_LineType = KyrelEngine::UI::LineType_MultiLineSubmit;
            field->m_CharacterLimit = -5;
            field->m_CaretBlinkRate = 0.0f;
            field->m_AsteriskChar = u'#';
            // 0xD83D is a high surrogate and needs a low one, 0xDC00 to 0xDFFF, right after it.
            // The first is followed by a line feed and the second by nothing, so both stand
            // unpaired, one inside the text and one at its end.
            const char16_t content[] = {u'j', u'o', 0xD83D, u'\n', 0xD83D};
            // The array has no terminator, so the length is passed and must equal the number of
            // units listed above, 5.
            field->m_Text = TalvexStringNewUtf16(content, 5);
            KyrelEngine::Events::PersistentCall* call = KyrelEngine::Events::PersistentCall_New();
            call->m_MethodName = TalvexStringNew("OnNameEntered");
            // The trigger's call uses the Void mode, so between them the seeds hold two listener
            // modes.
            call->m_Mode = KyrelEngine::Events::PersistentListenerMode::EventDefined;
            TalvexList_Add(field->m_EndEdit->m_PersistentCalls->m_Calls, call);
        }
        // The class is passed explicitly because the default, FuzzScript, doesn't describe a UI
        // component. The prefix keeps these files apart from the "filled" seed: Toggle goes to
        // "ui_Toggle".
        WriteSeedFile(folder, ("ui_" + name).c_str(), WriteFields(object, s_UIClasses[i]));
    }
}

// Writes the FuzzScript seed, then the UI ones. It needs the classes already looked up, so it can
// only run after the lookups in LLVMFuzzerInitialize.
void WriteSeed(const char* folder)
{
    FuzzScript* script = static_cast<FuzzScript*>(CreateScriptingObject(s_Class));
    script->b = true;
    script->i = 42;
    script->s = TalvexStringNew("seed");
    script->ints = TalvexArrayNewOf<int32_t>(3);
    script->bools = TalvexArrayNewOf<bool>(2);
    // Two slots, of which only slot 0 is given a string, so the seed covers a set and an unset
    // element in one array.
    script->strings = TalvexArrayNewOf<TalvexString*>(2);
    TalvexArraySet(script->strings, 0, TalvexStringNew("ab"));
    script->matrices = TalvexArrayNewOf<KyrelEngine::Matrix4x4>(1);
    // The arrays of curves, styles, offsets and items get a length but no elements, so the writer
    // meets slots in which nothing was stored.
    script->curves = TalvexArrayNewOf<KyrelEngine::AnimationCurve*>(1);
    script->styles = TalvexArrayNewOf<KyrelEngine::GUIStyle*>(1);
    script->offsets = TalvexArrayNewOf<KyrelEngine::RectOffset*>(1);
    script->items = TalvexArrayNewOf<FuzzItem*>(2);
    script->points = TalvexArrayNewOf<FuzzPoint>(2);
    WriteSeedFile(folder, "filled", WriteFields(script));
    WriteUISeeds(folder);
}
} // namespace fuzzscript

// The order of the steps counts. Classes are registered before their tables are built, the manager
// is created by class ID after that, and scripting classes are looked up once the manager has
// awakened with its assembly names. Seeds come last because they need those classes.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&fuzzscript::QuietConsole);
    RegisterCoreClasses();
    BuildClassTables();
    TalvexInitialize("TALVEX Root Domain");
    TalvexManager* manager =
        static_cast<TalvexManager*>(CreateObjectByClassId(kClassID_TalvexManager, 0, kMemBaseObject, kCreateObjectDefault));
    // The names go in before AwakeAfterLoad, as if they had been loaded from disk with the
    // manager. They carry the .dll ending, as do the lookups below, while the class tables above
    // name the assembly without it.
    manager->m_AssemblyNames.push_back(EngineString("KyrelEngine.dll"));
    manager->m_AssemblyNames.push_back(EngineString("Assembly-CSharp.dll"));
    manager->m_AssemblyNames.push_back(EngineString("KyrelEngine.UI.dll"));
    manager->AwakeAfterLoad(kDidLoadFromDisk);
    fuzzscript::s_Class = FindScriptingClass("Assembly-CSharp.dll", "FuzzTest", "FuzzScript");
    for (size_t i = 0; i < fuzzscript::kUIClassCount; ++i)
        fuzzscript::s_UIClasses[i] = FindScriptingClass("KyrelEngine.UI.dll", fuzzscript::kUIClasses[i].space, fuzzscript::kUIClasses[i].name);
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        fuzzscript::WriteSeed(folder);
    return 0;
}

// Each input is used from its first byte for FuzzScript and again for each UI class found, so one
// input exercises many field layouts. The results of the passes are not compared; a problem shows
// up only as a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzzscript::s_Class == nullptr)
        return 0;
    ScriptingObjectPtr object = CreateScriptingObject(fuzzscript::s_Class);
    fuzzscript::ReadFields(object, data, size);
    // What was read is written again and read into the same object, whose arrays now exist.
    const DynamicArray<uint8_t> bytes = fuzzscript::WriteFields(object);
    fuzzscript::ReadFields(object, bytes.data(), bytes.size());
    for (ScriptingClassPtr klass : fuzzscript::s_UIClasses)
    {
        if (klass == nullptr)
            continue;
        // A new object for each class and input, so no field values carry over from an earlier
        // run. The second read then goes into this same object, over the values the first one
        // left.
        ScriptingObjectPtr component = CreateScriptingObject(klass);
        fuzzscript::ReadFields(component, data, size, klass);
        const DynamicArray<uint8_t> again = fuzzscript::WriteFields(component, klass);
        fuzzscript::ReadFields(component, again.data(), again.size(), klass);
    }
    return 0;
}
