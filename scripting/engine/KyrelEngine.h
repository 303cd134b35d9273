/*
 * Lays out, as C++ structs, the objects and values that pass between the engine and compiled
 * scripts; there are no function bodies here, only fields and the macros that attach each type's
 * members and type record. Reference classes descend from TalvexObject and are handled by pointer,
 * while value types are embedded whole in their owners and in arrays. Field order is therefore
 * part of the contract, and moving or inserting a field shifts what follows it. Declaration order
 * matters too: a value embedded in another, such as Vector3 in Bounds, must be complete first,
 * while a class held by pointer needs only a forward declaration.
 */
#pragma once
// The KyrelEngine image ("KyrelEngine.dll"): the managed classes the engine and the scripts
// share. So far each class carries only the fields the engine reads directly; members come
// with the parts of the engine that use them.
#include "scripting/engine/ScriptMemberLists.h"
#include "talvex/Talvex.h"
#include "talvex/corlib/List.h"

#define KYREL_ENGINE_IMAGE "KyrelEngine"

namespace KyrelEngine
{
// Registration flags the image's classes share.
constexpr uint32_t kPublicClass = kTalvexTypeAttrPublic;
// Gives the same value as kPublicClass combined with the sealed flag, which is how the Light and
// ParticleSystem records spell it.
constexpr uint32_t kSealedClass = kTalvexTypeAttrPublic | kTalvexTypeAttrSealed;
// Value types are registered as serializable on top of public; ParticleSystem+Particle is one that
// uses it.
constexpr uint32_t kValueClass = kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable;
constexpr uint32_t kPublicField = kTalvexFieldPublic;
// Marks a field as private in its managed record only. The C++ member stays accessible, so engine
// code can still read it directly.
constexpr uint32_t kHiddenField = kTalvexFieldPrivate;

// ---- Objects and components --------------------------------------------------------------
// Every managed twin of an engine object carries the native object's instance ID (0 when it
// never had one), then its cached native pointer (null while unbound or once the native object
// is gone). The engine reads and writes both at fixed offsets.
struct ObjectReferenceData
{
    // A pointer follows this 32-bit number, so on a 64-bit target alignment leaves four unused
    // bytes after it and cachedPtr lands at offset 8, not 4. Code that works with raw offsets has
    // to count that gap.
    int32_t instanceID;
    // Because this can be null while the managed object still exists, a non-null Object* doesn't
    // prove that there is a native object behind it. Test this pointer before using it, not just
    // the reference.
    void* cachedPtr;
    TALVEX_VALUE_TYPE(ObjectReferenceData);
};
struct Object : TalvexObject
{
    // Held by value as the first field after the TalvexObject part, so every class derived from
    // Object has it at the same offset. A field added above it would move the ID and pointer for
    // all of them.
    ObjectReferenceData m_KyrelRuntimeReferenceData;
    TALVEX_MEMBERS_Object TALVEX_OBJECT(Object);
};
// Adds no fields, so a component has the same data as an Object. What the struct contributes is a
// type of its own, which lets lookups and casts tell a component from other objects.
struct Component : Object { TALVEX_MEMBERS_Component TALVEX_OBJECT(Component); };
struct GameObject : Object { TALVEX_MEMBERS_GameObject TALVEX_OBJECT(GameObject); };
// The particle-system walk in Light.cpp goes through this type: it enumerates a transform's
// children and casts each one back to Transform before asking for its game object.
struct Transform : Component { TALVEX_MEMBERS_Transform TALVEX_OBJECT(Transform); };
struct Behaviour : Component { TALVEX_MEMBERS_Behaviour TALVEX_OBJECT(Behaviour); };
struct TalvexBehaviour : Behaviour { TALVEX_MEMBERS_TalvexBehaviour TALVEX_OBJECT(TalvexBehaviour); };
struct ScriptableObject : Object { TALVEX_MEMBERS_ScriptableObject TALVEX_OBJECT(ScriptableObject); };
struct Camera : Behaviour { TALVEX_MEMBERS_Camera TALVEX_OBJECT(Camera); };
struct Texture : Object { TALVEX_MEMBERS_Texture TALVEX_OBJECT(Texture); };
// As a Texture, it can be stored wherever a Texture* is kept, for example as the image of a
// GUIContent.
struct RenderTexture : Texture { TALVEX_MEMBERS_RenderTexture TALVEX_OBJECT(RenderTexture); };
struct Mesh : Object { TALVEX_MEMBERS_Mesh TALVEX_OBJECT(Mesh); };
struct FontTextureRebuildCallback;
// The callback the engine raises once it has rebuilt the font's glyph texture (null until set).
struct Font : Object { FontTextureRebuildCallback* m_FontTextureRebuildCallback; TALVEX_MEMBERS_Font TALVEX_OBJECT(Font); };
struct Collider : Component { TALVEX_MEMBERS_Collider TALVEX_OBJECT(Collider); };
// Derives from Behaviour, whereas Collider derives from Component directly. Code that takes a
// Behaviour* therefore accepts a 2D collider but not a 3D one, and code meant for both has to take
// a Component*.
struct Collider2D : Behaviour { TALVEX_MEMBERS_Collider2D TALVEX_OBJECT(Collider2D); };

// ---- Value types ---------------------------------------------------------------------------
// The maths types have the memory layout of the engine's own.
struct Vector2 { float x, y; TALVEX_MEMBERS_Vector2 TALVEX_PLAIN_VALUE_TYPE(Vector2); };
struct Vector3 { float x, y, z; TALVEX_MEMBERS_Vector3 TALVEX_PLAIN_VALUE_TYPE(Vector3); };
struct Vector4 { float x, y, z, w; TALVEX_MEMBERS_Vector4 TALVEX_PLAIN_VALUE_TYPE(Vector4); };
struct Quaternion { float x, y, z, w; TALVEX_MEMBERS_Quaternion TALVEX_PLAIN_VALUE_TYPE(Quaternion); };
// Column by column.
struct Matrix4x4
{
    // The digits are row, then column, so an element's place in memory is row + 4 * column: m12 is
    // at 1 + 4 * 2 = 9. Reading the sixteen floats row by row would give the transposed matrix.
    float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
    TALVEX_MEMBERS_Matrix4x4 TALVEX_PLAIN_VALUE_TYPE(Matrix4x4);
};
struct Bounds { Vector3 m_Center; Vector3 m_Extents; TALVEX_MEMBERS_Bounds TALVEX_PLAIN_VALUE_TYPE(Bounds); };
struct Ray { Vector3 m_Origin; Vector3 m_Direction; TALVEX_MEMBERS_Ray TALVEX_PLAIN_VALUE_TYPE(Ray); };
struct Plane { Vector3 m_Normal; float m_Distance; TALVEX_MEMBERS_Plane TALVEX_PLAIN_VALUE_TYPE(Plane); };
// Keeps one corner and a size, not two corners. With m_XMin 10 and m_Width 30 the far edge is at
// 40, and changing m_XMin alone moves the whole rectangle instead of resizing it.
struct Rect { float m_XMin, m_YMin, m_Width, m_Height; TALVEX_MEMBERS_Rect TALVEX_PLAIN_VALUE_TYPE(Rect); };
struct Color { float r, g, b, a; TALVEX_MEMBERS_Color TALVEX_PLAIN_VALUE_TYPE(Color); };
// One byte per channel, four bytes in all against sixteen for Color. The two need a conversion for
// each channel and can't be reinterpreted as each other.
struct Color32 { uint8_t r, g, b, a; TALVEX_MEMBERS_Color32 TALVEX_PLAIN_VALUE_TYPE(Color32); };
struct Resolution { int32_t m_Width, m_Height, m_RefreshRate; TALVEX_MEMBERS_Resolution TALVEX_VALUE_TYPE(Resolution); };
struct LayerMask { int32_t m_Mask; TALVEX_MEMBERS_LayerMask TALVEX_VALUE_TYPE(LayerMask); };
// A render texture's instance ID and the native surface pointer.
struct RenderBuffer { int32_t m_RenderTextureInstanceID; void* m_BufferPtr; TALVEX_VALUE_TYPE(RenderBuffer); };
struct Particle
{
    Vector3 m_Position, m_Velocity;
    float m_Size, m_Rotation, m_AngularVelocity, m_Energy, m_StartEnergy;
    Color m_Color;
    TALVEX_VALUE_TYPE(Particle);
};
struct Keyframe { float m_Time, m_Value, m_InTangent, m_OutTangent; TALVEX_MEMBERS_Keyframe TALVEX_VALUE_TYPE(Keyframe); };
// Weights and bones pair up by number, so m_Weight2 applies to m_BoneIndex2. Reordering the
// weights means reordering the indices in the same way.
struct BoneWeight
{
    float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
    int32_t m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
    TALVEX_VALUE_TYPE(BoneWeight);
};
// A hit keeps its collider's managed object.
struct RaycastHit { Vector3 m_Point, m_Normal; int32_t m_FaceID; float m_Distance; Vector2 m_UV; Collider* m_Collider; TALVEX_MEMBERS_RaycastHit TALVEX_VALUE_TYPE(RaycastHit); };
// Has a centroid and a fraction where RaycastHit has a face ID and a texture coordinate, so code
// that fills one kind of hit can't be reused for the other by a cast.
struct RaycastHit2D { Vector2 m_Centroid, m_Point, m_Normal; float m_Distance, m_Fraction; Collider2D* m_Collider; TALVEX_MEMBERS_RaycastHit2D TALVEX_VALUE_TYPE(RaycastHit2D); };
// Names its two colliders by instance ID, so a reader has to look the objects up. ContactPoint2D
// holds the managed colliders themselves.
struct ContactPoint { Vector3 m_Point, m_Normal; int32_t m_ThisColliderInstanceID, m_OtherColliderInstanceID; TALVEX_VALUE_TYPE(ContactPoint); };
struct ContactPoint2D { Vector2 m_Point, m_Normal; Collider2D* m_Collider; Collider2D* m_OtherCollider; TALVEX_VALUE_TYPE(ContactPoint2D); };
// The single byte at the end still costs a full word: the fields take 49 bytes, and alignment to
// four rounds the step between array elements up to 52.
struct CharacterInfo { int32_t index; Rect uv; Rect vert; float width; int32_t size; int32_t style; uint8_t flipped; TALVEX_VALUE_TYPE(CharacterInfo); };
struct GradientColorKey { Color color; float time; TALVEX_VALUE_TYPE(GradientColorKey); };
struct GradientAlphaKey { float alpha; float time; TALVEX_VALUE_TYPE(GradientAlphaKey); };
// Name, path and tag are kept as integers, not strings, so a comparison with a script's text needs
// that text in the same numeric form first. m_Loop is a whole 32-bit integer, not a bool.
struct AnimatorStateInfo { int32_t m_Name, m_Path; float m_NormalizedTime, m_Length; int32_t m_Tag, m_Loop; TALVEX_MEMBERS_AnimatorStateInfo TALVEX_VALUE_TYPE(AnimatorStateInfo); };
struct AnimatorTransitionInfo { int32_t m_Name, m_UserName; float m_NormalizedTime; TALVEX_MEMBERS_AnimatorTransitionInfo TALVEX_VALUE_TYPE(AnimatorTransitionInfo); };
// Refers to the clip by instance ID, so holding this value doesn't keep the clip's managed object
// alive.
struct AnimationInfo { int32_t m_ClipInstanceID; float m_Weight; TALVEX_MEMBERS_AnimationInfo TALVEX_VALUE_TYPE(AnimationInfo); };
struct SkeletonBone { TalvexString* name; Vector3 position; Quaternion rotation; Vector3 scale; int32_t transformModified; TALVEX_VALUE_TYPE(SkeletonBone); };
struct HumanLimit { Vector3 m_Min, m_Max, m_Center; float m_AxisLength; int32_t m_UseDefaultValues; TALVEX_VALUE_TYPE(HumanLimit); };
struct HumanBone { TalvexString* m_BoneName; TalvexString* m_HumanName; HumanLimit limit; TALVEX_MEMBERS_HumanBone TALVEX_VALUE_TYPE(HumanBone); };
// The field order fixes the vertex format: position at byte 0, normal at 12, color at 24, uv0 at
// 28, uv1 at 36 and tangent at 44, 60 bytes in all. Widening color to the float type would move
// everything after it.
struct UIVertex { Vector3 position; Vector3 normal; Color32 color; Vector2 uv0, uv1; Vector4 tangent; TALVEX_MEMBERS_UIVertex TALVEX_VALUE_TYPE(UIVertex); };
struct UICharInfo { Vector2 cursorPos; float charWidth; TALVEX_VALUE_TYPE(UICharInfo); };
struct UILineInfo { int32_t startCharIdx, height; TALVEX_VALUE_TYPE(UILineInfo); };
struct TreeInstance { Vector3 position; float widthScale, heightScale; Color32 color, lightmapColor; int32_t index; float temporaryDistance; TALVEX_VALUE_TYPE(TreeInstance); };
struct CacheIndex { TalvexString* name; int32_t bytesUsed, expires; TALVEX_VALUE_TYPE(CacheIndex); };
struct NetworkPlayer { int32_t index; TALVEX_VALUE_TYPE(NetworkPlayer); };
struct NetworkViewID { int32_t a, b, c; TALVEX_VALUE_TYPE(NetworkViewID); };
// Sender and view ID are embedded, not referenced, so copying the message info copies them too.
// The fields add up to 8 + 4 + 12 = 24 bytes with no gaps.
struct NetworkMessageInfo { double m_TimeStamp; NetworkPlayer m_Sender; NetworkViewID m_ViewID; TALVEX_VALUE_TYPE(NetworkMessageInfo); };
struct WebCamDevice { TalvexString* m_Name; int32_t m_Flags; TALVEX_MEMBERS_WebCamDevice TALVEX_VALUE_TYPE(WebCamDevice); };

// ---- Plain classes ---------------------------------------------------------------------------
// Classes that wrap a native record keep its pointer.
struct RectOffset : TalvexObject { void* m_Ptr; TalvexObject* m_SourceStyle; TALVEX_MEMBERS_RectOffset TALVEX_OBJECT(RectOffset); };
// Declared ahead because the two classes point at each other: GUIStyle holds its states, and each
// state has a field for its source style.
struct GUIStyleState;
// The style owns its native record; the state and offset wrappers it hands out are made on
// first use and kept, and it holds its font's managed object so that the font stays alive.
struct GUIStyle : TalvexObject
{
    void* m_Ptr;
    // Four states and their four "On" counterparts. As the wrappers are made on first use, null
    // here means that nobody has asked for that state yet, not that the style lacks it; code that
    // reads the field directly must allow for that.
    GUIStyleState* m_Normal;
    GUIStyleState* m_Hover;
    GUIStyleState* m_Active;
    GUIStyleState* m_Focused;
    GUIStyleState* m_OnNormal;
    GUIStyleState* m_OnHover;
    GUIStyleState* m_OnActive;
    GUIStyleState* m_OnFocused;
    // The four offsets follow the same rule as the states and stay null until first asked for.
    // RectOffset keeps its source style as a plain TalvexObject*, so getting from an offset back
    // to its style takes a cast.
    RectOffset* m_Border;
    RectOffset* m_Padding;
    RectOffset* m_Margin;
    RectOffset* m_Overflow;
    Font* m_FontInternal;
    TALVEX_MEMBERS_GUIStyle TALVEX_OBJECT(GUIStyle);
};
// A style state in a style's record (m_SourceStyle set) or in a record of its own; it holds its
// background's managed object (a Texture2D's twin) so that the texture stays alive.
struct GUIStyleState : TalvexObject { void* m_Ptr; GUIStyle* m_SourceStyle; Texture* m_BackgroundInternal; TALVEX_MEMBERS_GUIStyleState TALVEX_OBJECT(GUIStyleState); };
// What a control shows: text, image and tooltip (the GUI converts it for each call).
struct GUIContent : TalvexObject { TalvexString* m_Text; Texture* m_Image; TalvexString* m_Tooltip; TALVEX_MEMBERS_GUIContent TALVEX_OBJECT(GUIContent); };
// GUIStyle.Internal_Draw's arguments: the style's record, the rect and four flags (non-zero is true).
struct Internal_DrawArguments { void* target; Rect position; int32_t isHover, isActive, on, hasKeyboardFocus; TALVEX_VALUE_TYPE(Internal_DrawArguments); };
// The text generator's layout settings and its cache of the last layout (TextGenerator.h).
struct TextGenerationSettings
{
    Font* font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    // A bool between wider fields, so three bytes of padding come before scaleFactor. Grouping the
    // bools together would save space but change the layout.
    bool richText;
    float scaleFactor;
    int32_t fontStyle, textAnchor;
    bool resizeTextForBestFit;
    int32_t resizeTextMinSize, resizeTextMaxSize;
    bool updateBounds;
    int32_t verticalOverflow, horizontalOverflow;
    Vector2 generationExtents, pivot;
    bool generateOutOfBounds;
    TALVEX_MEMBERS_TextGenerationSettings TALVEX_VALUE_TYPE(TextGenerationSettings);
};
struct TextGenerator : TalvexObject
{
    void* m_Ptr;
    TalvexString* m_LastString;
    // A full copy of the settings, not a reference, so a caller that changes its own settings
    // afterwards doesn't alter what is remembered here. The font inside is still shared, since the
    // copy holds only its pointer.
    TextGenerationSettings m_LastSettings;
    bool m_HasGenerated, m_LastValid;
    TalvexList<UIVertex>* m_Verts;
    TalvexList<UICharInfo>* m_Characters;
    TalvexList<UILineInfo>* m_Lines;
    // One flag for each of the three lists above, in the same order, so the vertices can be marked
    // as cached while the characters or lines are not. A list pointer alone doesn't say whether
    // its contents are current.
    bool m_CachedVerts, m_CachedCharacters, m_CachedLines;
    TALVEX_MEMBERS_TextGenerator TALVEX_OBJECT(TextGenerator);
};
// Holds only the native record's pointer and no array of keys on the managed side. Two references
// to one curve object therefore share that record, and a change made through either shows in both.
struct AnimationCurve : TalvexObject { void* m_Ptr; TALVEX_MEMBERS_AnimationCurve TALVEX_OBJECT(AnimationCurve); };
struct Gradient : TalvexObject { void* m_Ptr; TALVEX_MEMBERS_Gradient TALVEX_OBJECT(Gradient); };
struct Event : TalvexObject { void* m_Ptr; TALVEX_MEMBERS_Event TALVEX_OBJECT(Event); };
// m_OwnsData: 1 when the object made its native record and frees it, 0 when the engine lent it.
struct AnimationEvent : TalvexObject { void* m_Ptr; int32_t m_OwnsData; TALVEX_MEMBERS_AnimationEvent TALVEX_OBJECT(AnimationEvent); };
// This and the next three classes have no fields of their own, so the engine can name and pass
// such objects, but nothing can be read from them through these structs.
struct DetailPrototype : TalvexObject { TALVEX_OBJECT(DetailPrototype); };
struct TreePrototype : TalvexObject { TALVEX_OBJECT(TreePrototype); };
struct SplatPrototype : TalvexObject { TALVEX_OBJECT(SplatPrototype); };
struct HostData : TalvexObject { TALVEX_OBJECT(HostData); };
struct BitStream : TalvexObject { void* m_Ptr; TALVEX_MEMBERS_BitStream TALVEX_OBJECT(BitStream); };
// Incomplete in this header: enough to declare pointers to it, but code that reads its fields must
// include the header named here.
struct ProceduralPropertyDescription; // scripting/engine/ProceduralMaterials.h
struct CachedFile : TalvexObject { TALVEX_OBJECT(CachedFile); };
struct Display : TalvexObject { void* nativeDisplay; TALVEX_MEMBERS_Display TALVEX_OBJECT(Display); };
struct ADBannerView : TalvexObject { void* _bannerView; TALVEX_OBJECT(ADBannerView); };
struct ADInterstitialAd : TalvexObject { void* interstitialView; TALVEX_OBJECT(ADInterstitialAd); };
struct LocalNotification : TalvexObject { void* notificationWrapper; TALVEX_OBJECT(LocalNotification); };
struct RemoteNotification : TalvexObject { void* notificationWrapper; TALVEX_OBJECT(RemoteNotification); };
// Body and collider are typed as TalvexObject*, so a user has to cast them before reaching
// class-specific fields. The velocity comes first here but last in Collision2D, so neither struct
// can stand in for the other.
struct Collision : TalvexObject { Vector3 m_RelativeVelocity; TalvexObject* m_Rigidbody; TalvexObject* m_Collider; TalvexArrayOf<ContactPoint>* m_Contacts; TALVEX_OBJECT(Collision); };
struct Collision2D : TalvexObject { TalvexObject* m_Rigidbody; TalvexObject* m_Collider; TalvexArrayOf<ContactPoint2D>* m_Contacts; Vector2 m_RelativeVelocity; TALVEX_OBJECT(Collision2D); };
struct ControllerColliderHit : TalvexObject { TalvexObject* m_Controller; TalvexObject* m_Collider; Vector3 m_Point, m_Normal, m_MoveDirection; float m_MoveLength; int32_t m_Push; TALVEX_MEMBERS_ControllerColliderHit TALVEX_OBJECT(ControllerColliderHit); };
struct WWW : TalvexObject { void* m_Ptr; TALVEX_MEMBERS_WWW TALVEX_OBJECT(WWW); };

// ---- Coroutines and asynchronous operations ------------------------------------------------
struct YieldInstruction : TalvexObject { TALVEX_OBJECT(YieldInstruction); };
// Carries its length with it. WaitForFixedUpdate and WaitForEndOfFrame have no data at all, so
// only their class tells what kind of wait was yielded.
struct WaitForSeconds : YieldInstruction { float m_Seconds; TALVEX_MEMBERS_WaitForSeconds TALVEX_OBJECT(WaitForSeconds); };
struct WaitForFixedUpdate : YieldInstruction { TALVEX_OBJECT(WaitForFixedUpdate); };
struct WaitForEndOfFrame : YieldInstruction { TALVEX_OBJECT(WaitForEndOfFrame); };
// Is itself a YieldInstruction, so a script can yield one coroutine from inside another wherever
// an instruction is accepted.
struct Coroutine : YieldInstruction { void* m_Ptr; TALVEX_OBJECT(Coroutine); };
// Shares the single-pointer layout of Coroutine but is a sibling, not a relative by descent. Check
// the class before using m_Ptr, since the two pointers lead to different native records.
struct AsyncOperation : YieldInstruction { void* m_Ptr; TALVEX_MEMBERS_AsyncOperation TALVEX_OBJECT(AsyncOperation); };
struct AssetBundleCreateRequest : AsyncOperation { TALVEX_OBJECT(AssetBundleCreateRequest); };
// Keeps the bundle, path and type beside the inherited pointer, so what was asked for is still at
// hand when the operation ends. ResourceRequest does the same without a bundle.
struct AssetBundleRequest : AsyncOperation { TalvexObject* m_AssetBundle; TalvexString* m_Path; TalvexObject* m_Type; TALVEX_MEMBERS_AssetBundleRequest TALVEX_OBJECT(AssetBundleRequest); };
struct ResourceRequest : AsyncOperation { TalvexString* m_Path; TalvexObject* m_Type; TALVEX_MEMBERS_ResourceRequest TALVEX_OBJECT(ResourceRequest); };
struct SetupCoroutine : TalvexObject { TALVEX_MEMBERS_SetupCoroutine TALVEX_OBJECT(SetupCoroutine); };

// ---- Attributes ------------------------------------------------------------------------------
struct SerializeField : TalvexAttributeObject { TALVEX_OBJECT(SerializeField); };
struct HideInInspector : TalvexAttributeObject { TALVEX_OBJECT(HideInInspector); };
struct SerializePrivateVariables : TalvexAttributeObject { TALVEX_OBJECT(SerializePrivateVariables); };
struct FormerlySerializedAsAttribute : TalvexAttributeObject { TalvexString* m_oldName; TALVEX_OBJECT(FormerlySerializedAsAttribute); };
struct RPC : TalvexAttributeObject { TALVEX_OBJECT(RPC); };
struct ImageEffectOpaque : TalvexAttributeObject { TALVEX_OBJECT(ImageEffectOpaque); };
struct ImageEffectTransformsToLDR : TalvexAttributeObject { TALVEX_OBJECT(ImageEffectTransformsToLDR); };
// An interface, so it has neither the TalvexObject base nor any fields; classes implement it, and
// no object has it as its own class.
struct ISerializationCallbackReceiver { TALVEX_INTERFACE(ISerializationCallbackReceiver); };
struct AttributeHelperEngine : TalvexObject { TALVEX_MEMBERS_AttributeHelperEngine TALVEX_OBJECT(AttributeHelperEngine); };
// What a script class requires and allows (read by AttributeHelperEngine for the engine).
struct RequireComponent : TalvexAttributeObject { TalvexObject* m_Type0; TalvexObject* m_Type1; TalvexObject* m_Type2; TALVEX_OBJECT(RequireComponent); };
struct DisallowMultipleComponent : TalvexAttributeObject { TALVEX_OBJECT(DisallowMultipleComponent); };
struct ExecuteInEditMode : TalvexAttributeObject { TALVEX_OBJECT(ExecuteInEditMode); };
struct AddComponentMenu : TalvexAttributeObject { TalvexString* m_AddComponentMenu; int32_t m_Ordering; TALVEX_OBJECT(AddComponentMenu); };
struct ContextMenu : TalvexAttributeObject { TalvexString* m_ItemName; TALVEX_OBJECT(ContextMenu); };
// Common base of the tooltip, space, range, multiline and text-area attributes, so code that
// handles a PropertyAttribute can receive any of these five.
struct PropertyAttribute : TalvexAttributeObject { TALVEX_OBJECT(PropertyAttribute); };
struct TooltipAttribute : PropertyAttribute { TalvexString* tooltip; TALVEX_OBJECT(TooltipAttribute); };
struct SpaceAttribute : PropertyAttribute { float height; TALVEX_OBJECT(SpaceAttribute); };
// The limits are floats even when the attribute sits on an integer field. Whole numbers beyond
// 16777216 are no longer all exact: 16777217 is stored as 16777216.
struct RangeAttribute : PropertyAttribute { float min; float max; TALVEX_OBJECT(RangeAttribute); };
struct MultilineAttribute : PropertyAttribute { int32_t lines; TALVEX_OBJECT(MultilineAttribute); };
struct TextAreaAttribute : PropertyAttribute { int32_t minLines; int32_t maxLines; TALVEX_OBJECT(TextAreaAttribute); };
// From here to NotRenamedAttribute the attributes are bare markers: with no fields to read, their
// presence on a type or member is the whole message.
struct SelectionBaseAttribute : TalvexAttributeObject { TALVEX_OBJECT(SelectionBaseAttribute); };
struct WrapperlessIcall : TalvexAttributeObject { TALVEX_OBJECT(WrapperlessIcall); };
struct WritableAttribute : TalvexAttributeObject { TALVEX_OBJECT(WritableAttribute); };
struct AssemblyIsEditorAssembly : TalvexAttributeObject { TALVEX_OBJECT(AssemblyIsEditorAssembly); };
struct CanConvertToFlashAttribute : TalvexAttributeObject { TALVEX_OBJECT(CanConvertToFlashAttribute); };
struct NotConvertedAttribute : TalvexAttributeObject { TALVEX_OBJECT(NotConvertedAttribute); };
struct NotRenamedAttribute : TalvexAttributeObject { TALVEX_OBJECT(NotRenamedAttribute); };
// An ordinary object despite its place among the attributes; its fields hold where a drag began
// and whether one is going on.
struct SliderState : TalvexObject { float dragStartPos; float dragStartValue; bool isDragging; TALVEX_OBJECT(SliderState); };

// ---- Application, log and GUI entry points ---------------------------------------------------
struct StackTraceUtility : TalvexObject { TALVEX_MEMBERS_StackTraceUtility TALVEX_OBJECT(StackTraceUtility); };
// This and the following entry-point classes have no instance fields; they serve as the named
// owners of their members.
struct Application : TalvexObject { TALVEX_MEMBERS_Application TALVEX_OBJECT(Application); };
struct Debug : TalvexObject { TALVEX_MEMBERS_Debug TALVEX_OBJECT(Debug); };
struct Time : TalvexObject { TALVEX_MEMBERS_Time TALVEX_OBJECT(Time); };
struct Random : TalvexObject { TALVEX_MEMBERS_Random TALVEX_OBJECT(Random); };
struct PlayerPrefs : TalvexObject { TALVEX_MEMBERS_PlayerPrefs TALVEX_OBJECT(PlayerPrefs); };
struct Resources : TalvexObject { TALVEX_MEMBERS_Resources TALVEX_OBJECT(Resources); };
struct GUIUtility : TalvexObject { TALVEX_MEMBERS_GUIUtility TALVEX_OBJECT(GUIUtility); };
struct GUI : TalvexObject { TALVEX_MEMBERS_GUI TALVEX_OBJECT(GUI); };
struct SendMouseEvents : TalvexObject { TALVEX_MEMBERS_SendMouseEvents TALVEX_OBJECT(SendMouseEvents); };
} // namespace KyrelEngine

// The game-centre records live in their own namespace.
namespace KyrelEngine::SocialPlatforms::GameCenter
{
struct GameCenterPlatform : TalvexObject { TALVEX_MEMBERS_GameCenterPlatform TALVEX_OBJECT(GameCenterPlatform); };
// The 64-bit score is split in two: value = m_ValueHigh * 4294967296 + m_ValueLow, so high 1 and
// low 5 give 4294967301. The low half is unsigned so that its top bit counts as magnitude; only
// the high half carries the sign.
struct GcScoreData { TalvexString* m_Category; uint32_t m_ValueLow; int32_t m_ValueHigh; int32_t m_Date; TalvexString* m_FormattedValue; TalvexString* m_PlayerID; int32_t m_Rank; TALVEX_MEMBERS_GcScoreData TALVEX_VALUE_TYPE(GcScoreData); };
struct GcAchievementData { TalvexString* m_Identifier; double m_PercentCompleted; int32_t m_Completed, m_Hidden, m_LastReportedDate; TALVEX_MEMBERS_GcAchievementData TALVEX_VALUE_TYPE(GcAchievementData); };
// The image is typed as a plain TalvexObject*, so it needs a cast before use as a texture.
// m_Hidden is an integer flag, as in GcAchievementData.
struct GcAchievementDescriptionData { TalvexString* m_Identifier; TalvexString* m_Title; TalvexObject* m_Image; TalvexString* m_AchievedDescription; TalvexString* m_UnachievedDescription; int32_t m_Hidden, m_Points; TALVEX_MEMBERS_GcAchievementDescriptionData TALVEX_VALUE_TYPE(GcAchievementDescriptionData); };
struct GcUserProfileData { TalvexString* userName; TalvexString* userID; int32_t isFriend; TalvexObject* image; TALVEX_MEMBERS_GcUserProfileData TALVEX_VALUE_TYPE(GcUserProfileData); };
} // namespace KyrelEngine::SocialPlatforms::GameCenter

namespace KyrelEngine
{
// What engine calls raise when a script misuses them.
// kyrelStackTrace: the trace an engine call attached; m_HResult: 0x80004003 once a constructor ran.
struct KyrelException : TalvexException
{
    TalvexString* kyrelStackTrace;
    // The field is signed, so 0x80004003 reads back as -2147467261. Compare it as int32_t or
    // convert both sides to unsigned.
    int32_t m_HResult;
    TALVEX_OBJECT(KyrelException);
};
} // namespace KyrelEngine
