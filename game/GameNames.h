#pragma once
// Every tag, object name, scene name, resource path and key of the game's data, in one place:
// the scripts name them from here, kyrel-mkdata writes the data from here, and the content lint
// checks that every literal here is something the tool wrote.
#include <cstdint>

namespace GameNames
{
// ---- Scenes (levels, in build order) ----
inline constexpr const char* kFirstScene = "Init";
inline constexpr const char* kRoomScene = "Room";
// Where closing the viewer after a game over leads (its LoadScene goes on to the first scene).
inline constexpr const char* kHandOverScene = "HandOver";

// ---- Tags ----
inline constexpr const char* kSoundManagerTag = "SoundManager";
inline constexpr const char* kMusicTag = "BGM";
inline constexpr const char* kDoorTag = "Door";
// Looked up by the sound set-up and left alone (whether it follows music or effects is open).
inline constexpr const char* kVoiceTag = "Voice";
// What the room's tap handler recognises a ghost by.
inline constexpr const char* kGhostTag = "Ghost";
// Every object ghost 12 spreads carries it; its banish removes them all.
inline constexpr const char* kGhost12CleanupTag = "GhostHand";
// The fires a banish scatters.
inline constexpr const char* kFireTag = "Fire";
// Room objects a tap acts on: charms, the bonus object (two fires each) and the link.
inline constexpr const char* kCharmTag = "Mayoke";
inline constexpr const char* kBonusTag = "Bonus";
inline constexpr const char* kLinkTag = "Link";
// The room's phenomena: the blood the fades take, picture frames, the trash bag, heal items,
// what ghost 12's action turns to the player, and the three kinds of sounding objects.
inline constexpr const char* kBloodTag = "Blood";
inline constexpr const char* kPhotoFrameTag = "PhotoFrame";
inline constexpr const char* kTrashBagTag = "TrashBag";
inline constexpr const char* kHealTag = "Heal";
inline constexpr const char* kLookAtTag = "LookAt";
inline constexpr const char* const kSoundObjectTags[3] = {"SoundObjectA", "SoundObjectB", "SoundObjectC"};
// The girl's hearts: one literal is their tag, their prefab's resource path and the full heart's
// sprite.
inline constexpr const char* kHeart = "Heart";
inline constexpr const char* const kTags[] = {kSoundManagerTag, kMusicTag, kDoorTag, kVoiceTag, kGhostTag, kGhost12CleanupTag, kFireTag,
                                              kCharmTag, kBonusTag, kLinkTag, kBloodTag, kPhotoFrameTag, kTrashBagTag, kHealTag,
                                              kLookAtTag, kSoundObjectTags[0], kSoundObjectTags[1], kSoundObjectTags[2], kHeart};

// ---- Object names of the room ----
inline constexpr const char* kPlayerRig = "PlayerRig";
// The doors of the door points 1 to 7 (index point - 1).
inline constexpr const char* const kDoorObjects[7] = {"Door1", "Door2", "Door3", "Door4", "Door5", "Door6", "Door7"};
// The hands' sound, the room light, where the flash image shows (the overlay root).
inline constexpr const char* kObjectHandSound = "HandSound";
inline constexpr const char* kObjectRoomLight = "MainLight";
inline constexpr const char* kObjectOverlayRoot = "OverlayRoot";
// The name action 3 gives the image it makes.
inline constexpr const char* kObjectFlashImage = "FlashImage";
// The five objects the poltergeist throws, and the animator's throw parameter.
inline constexpr const char* const kThrowables[5] = {"Throwable1", "Throwable2", "Throwable3", "Throwable4", "Throwable5"};
inline constexpr const char* kThrowParameter = "Throw";
// Where the heal tip goes (the room's popup parent).
inline constexpr const char* kObjectPopupParent = "PopupParent";

// ---- The room's HUD (UIMain, on the screen object: the UI camera's) ----
inline constexpr const char* kObjectScreen = "UICamera";
// The interface root the OMEN images go under: in the HUD panel's point space, as the screen
// object (the UI camera's) stands outside the widget tree, where no widget draws.
inline constexpr const char* kObjectInterfaceRoot = "InterfaceRoot";
// Where the banish's fires are scattered and fly from (the fire layer).
inline constexpr const char* kObjectFireLayer = "HudPanel";
inline constexpr const char* kObjectMovePlus = "MovePlus";
inline constexpr const char* kObjectMoveArrow = "MoveArrow";
inline constexpr const char* kObjectLevelUpSign = "LevelUpButton";
// The level-up button's hint, shown only at level 0.
inline constexpr const char* kObjectLevelUpHint = "LevelUpHint";
inline constexpr const char* kObjectHamaya = "HamayaPointer";
inline constexpr const char* kObjectLockIcon = "LockIcon";
inline constexpr const char* kObjectLockOff = "LockOff";
// The presence marks: no ghost in the room, and some.
inline constexpr const char* kObjectNoGhostMark = "NoGhostMark";
inline constexpr const char* kObjectGhostMark = "GhostMark";
inline constexpr const char* kObjectCharmSound = "MayokeSound";
// The stretch of the room's floor charms are laid on: its transform's unit square (x and z from
// -0.5 to 0.5) in the room, at the height a charm floats.
inline constexpr const char* kObjectCharmFloor = "MayokeFloor";
// The room screen's three control groups (children of the HUD's object, the screen object) and
// what baseIFSetting shows of the first and hides of the other two.
inline constexpr const char* kHudGroupControls = "RoomControls";
inline constexpr const char* kHudGroupScenario = "ScenarioControls";
inline constexpr const char* kHudGroupSubScreens = "SubScreenControls";
inline constexpr const char* const kHudControlsShown[] = {"ItemButton", "DictButton", "ExchangeButton", "SettingButton", "ShotButton",
                                                          "HelpButton", "LifeGauge", "PointGauge", "LevelGauge"};
inline constexpr const char* const kHudScenarioHidden[] = {"SkipButton", "TalkBackdrop", "TutorialArrow", "TutorialFrame",
                                                           "TutorialHint", "TutorialMask", "ChapterTitle"};
inline constexpr const char* const kHudSubScreensHidden[] = {"BackButton", "DictTitle", "ExchangeTitle"};
// The second group's child baseIFSetting hides once more.
inline constexpr const char* kHudScenarioHiddenAgain = "TutorialArrow";
// Where a tap on the link object leads.
inline constexpr const char* kLinkAddress = "https://kyrel.example/ghosts";

// ---- Objects of the scenes (the room's as the HUD and the mode changes will look them up) ----
inline constexpr const char* kObjectAttackPoint = "AttackPoint";
inline constexpr const char* kObjectAttackPointLabel = "AttackPointLabel";
inline constexpr const char* kObjectBackWall = "BackWall";
inline constexpr const char* kObjectBaseIF = "BaseIF";
inline constexpr const char* kObjectBed = "Bed";
inline constexpr const char* kObjectBottomBox = "BottomBox";
inline constexpr const char* kObjectDamageRed = "DamageRed";
inline constexpr const char* kObjectDictCamera = "DictCamera";
inline constexpr const char* kObjectDoorBack = "DoorBack";
inline constexpr const char* kObjectDoorSide = "DoorSide";
// Where collected fires fly to (an interface object of the HUD).
inline constexpr const char* kObjectFireCounter = "FireCounter";
inline constexpr const char* kObjectExchangeCamera = "ExchangeCamera";
inline constexpr const char* kObjectFloor = "Floor";
inline constexpr const char* kObjectHudAtlas = "HudAtlas";
inline constexpr const char* kObjectHudPanel = "HudPanel";
inline constexpr const char* kObjectInitGame = "InitGame";
inline constexpr const char* kObjectItemCamera = "ItemCamera";
inline constexpr const char* kObjectItemUseConfirmWindow = "ItemUseConfirmWindow";
inline constexpr const char* kObjectLeftWall = "LeftWall";
inline constexpr const char* kObjectLevelMeter = "LevelMeter";
inline constexpr const char* kObjectLoadingCamera = "LoadingCamera";
inline constexpr const char* kObjectLvLabel = "LvLabel";
inline constexpr const char* kObjectMain = "Main";
inline constexpr const char* kObjectMainCamera = "MainCamera";
inline constexpr const char* kObjectMainLight = "MainLight";
inline constexpr const char* kObjectMaxLvLabel = "MaxLvLabel";
inline constexpr const char* kObjectMusic = "Music";
inline constexpr const char* kObjectNextLv = "NextLv";
inline constexpr const char* kObjectNextPointLabel = "NextPointLabel";
inline constexpr const char* kObjectPointLabel = "PointLabel";
inline constexpr const char* kObjectRightWall = "RightWall";
inline constexpr const char* kObjectSakuLifeAnchor = "SakuLifeAnchor";
inline constexpr const char* kObjectSoundManager = "SoundManager";
inline constexpr const char* kObjectTopBox = "TopBox";
inline constexpr const char* kObjectUIRoot = "UI Root";
// The promotion panel: its picture, its black back, its loader.
inline constexpr const char* kObjectPromotionPanel = "PRPanel";
inline constexpr const char* kObjectPromotionBack = "PRBlackBack";
inline constexpr const char* kObjectPromotionLoader = "PRLoader";
// The room cameras' layer of items.
inline constexpr const char* kItemLayer = "Item";

// ---- Resource paths ----
inline constexpr const char* kGhostMasterPath = "Masters/GhostData";
inline constexpr const char* kGhostAppearMasterPath = "Masters/GhostAppearData";
inline constexpr const char* kGhostActionMasterPath = "Masters/GhostActionData";
inline constexpr const char* kMessageMasterPath = "Masters/MessageData";
inline constexpr const char* kHealItemMasterPath = "Masters/HealItemData";
inline constexpr const char* const kMasterPaths[] = {kGhostMasterPath, kGhostAppearMasterPath, kGhostActionMasterPath, kMessageMasterPath,
                                                     kHealItemMasterPath};
inline constexpr const char* kSoundManagerPrefab = "Prefabs/SoundManager";
inline constexpr const char* kItemConfirmWindowPrefab = "Prefabs/ItemUseConfirmWindow";
// The ghost's root (capsule collider, audio source, Ghost); its models and act objects are the
// prefabs of this folder named as the masters name them.
inline constexpr const char* kGhostBasePrefab = "Prefabs/Ghost";
inline constexpr const char* kGhostModelFolder = "Ghosts/";
// The pulls' effect objects (ghosts 8, 24 and 23): scene objects of these names, each made from
// the prefab of the same name in the prefab folder.
inline constexpr const char* kGhostEffectA = "GhostEffectA";
inline constexpr const char* kGhostEffectB = "GhostEffectB";
inline constexpr const char* kGhostEffectC = "GhostEffectC";
inline constexpr const char* kGhostEffectAPrefab = "Prefabs/GhostEffectA";
inline constexpr const char* kGhostEffectBPrefab = "Prefabs/GhostEffectB";
inline constexpr const char* kGhostEffectCPrefab = "Prefabs/GhostEffectC";
// Ghost 12's tap object, made once per visit by its first tap.
inline constexpr const char* kGhost12TapObject = "Ghost12Hand";
inline constexpr const char* kGhost12TapPrefab = "Prefabs/Ghost12Hand";
// The tap's spray and the banish's effect.
inline constexpr const char* kSprayEffectPrefab = "Prefabs/SprayEffect";
inline constexpr const char* kBanishEffectPrefab = "Prefabs/BanishEffect";
// A fire: a widget with a touch box and its scale, position and alpha tweens.
inline constexpr const char* kFirePrefab = "Prefabs/Fire";
// Phenomena and pickups: the blood hands, the blood, the heal item and its tip, the charm base
// and the six charm models (by kind).
inline constexpr const char* kBloodHandPrefab = "Prefabs/BloodHand";
inline constexpr const char* kBloodPrefab = "Prefabs/Blood";
inline constexpr const char* kHealItemPrefab = "Prefabs/HealItem";
inline constexpr const char* kHealTipPrefab = "Prefabs/HealTip";
inline constexpr const char* kCharmBasePrefab = "Prefabs/Mayoke";
inline constexpr const char* const kCharmModels[6] = {"Mayoke/Charm0", "Mayoke/Charm1", "Mayoke/Charm2", "Mayoke/Charm3", "Mayoke/Charm4", "Mayoke/Charm5"};
// Action 4's carriers (ghosts 13 and 19, each with its carry-point child) and the carry points
// of ghosts 25, 31 and 33.
inline constexpr const char* kCarrier13Prefab = "Prefabs/Carrier13";
inline constexpr const char* kCarrier19Prefab = "Prefabs/Carrier19";
inline constexpr const char* kCarryPointChild = "CarryPoint";
inline constexpr const char* kCarryPointPrefab = "Prefabs/CarryPoint";
// Images over the view: the folder, action 3's flash image of ghosts 6, 7, 15, 27 and 34, and
// the two OMEN image prefabs.
inline constexpr const char* kImageFolder = "Images/";
inline constexpr const char* kFlashImage6 = "Flash6";
inline constexpr const char* kFlashImage7 = "Flash7";
inline constexpr const char* kFlashImage15 = "Flash15";
inline constexpr const char* kFlashImage27 = "Flash27";
inline constexpr const char* kFlashImage34 = "Flash34";
inline constexpr const char* const kOmenImages[2] = {"Omen1", "Omen2"};
// Where the OMEN images may show, in their parent's space.
inline constexpr float kOmenHalfWidth = 500.0f;
inline constexpr float kOmenHalfHeight = 250.0f;
// Sounds of the actions: the door's, ghost 7's flash, ghosts 14 and 20's turn, and the clip
// resources of action 1 (the ghosts' own and those of ghosts 10 and 28).
inline constexpr const char* kDoorVoiceKey = "Tone010";
inline constexpr const char* kFlashVoiceKey = "Tone020";
inline constexpr const char* kTurnVoice14Key = "Tone030";
inline constexpr const char* kTurnVoice20Key = "Tone040";
inline constexpr const char* kNearVoiceClip = "Sounds/Tone050";
inline constexpr const char* kNearVoice10Clip = "Sounds/Tone051";
inline constexpr const char* kNearVoice28Clip = "Sounds/Tone052";
// The act objects action 1 shows for ghost 28 and action 2 for ghosts 2, 26 and 32 (figures the
// action table loads for them).
inline constexpr const char* kAct28NearObject = "GhostAction28Run";
inline constexpr const char* kActEntrance2 = "GhostAction2Run";
inline constexpr const char* kActEntrance26 = "GhostAction26Run";
inline constexpr const char* kActEntrance32 = "GhostAction32Run";

// ---- The kit's atlas: its sprites ----
inline constexpr const char* kWhiteSprite = "White";
inline constexpr const char* kHeartSprite = "Heart";

// ---- The ghosts' look ----
// The colour of a ghost model's materials whose alpha fades the ghost in.
inline constexpr const char* kGhostColorProperty = "_Color";

// ---- Sizes of the master tables' content ----
inline constexpr int kGhostCount = 35;
inline constexpr int kRandPosCells = 45;
inline constexpr int kAppearPointCount = 20;

// ---- The date of the daily item refill (DateTime.ToString pattern: a date, no time of day) ----
inline constexpr const char* kRefillDateFormat = "yyyy/MM/dd";

// ---- Sounds: the sound manager's clips, key and resource path, in load order ----
struct SoundClipName
{
    const char* key;
    const char* path;
};
inline constexpr const char* kSprayerSound = "Sprayer1";
inline constexpr const char* kButtonSound = "Button64";
inline constexpr const char* kGhostPurgVoice = "GhostPurgVoice";
// The girl's voices: this prefix and the digit 1, 2 or 3.
inline constexpr const char* kGirlVoicePrefix = "GirlVoice";
inline constexpr SoundClipName kSoundClips[] = {
    {"Sprayer1", "Sounds/Sprayer1"}, {"Button64", "Sounds/Button64"}, {"GhostPurgVoice", "Sounds/GhostPurgVoice"},
    {"GirlVoice1", "Sounds/GirlVoice1"}, {"GirlVoice2", "Sounds/GirlVoice2"}, {"GirlVoice3", "Sounds/GirlVoice3"},
    {"Tone001", "Sounds/Tone001"}, {"Tone002", "Sounds/Tone002"}, {"Tone003", "Sounds/Tone003"}, {"Tone004", "Sounds/Tone004"},
    {"Tone005", "Sounds/Tone005"}, {"Tone006", "Sounds/Tone006"}, {"Tone007", "Sounds/Tone007"}, {"Tone008", "Sounds/Tone008"},
    {"Tone009", "Sounds/Tone009"}, {"Tone010", "Sounds/Tone010"}, {"Tone011", "Sounds/Tone011"}, {"Tone012", "Sounds/Tone012"},
    {"Tone013", "Sounds/Tone013"}, {"Tone014", "Sounds/Tone014"}, {"Tone015", "Sounds/Tone015"}, {"Tone016", "Sounds/Tone016"},
    {"Tone017", "Sounds/Tone017"}, {"Tone018", "Sounds/Tone018"}, {"Tone019", "Sounds/Tone019"}, {"Tone020", "Sounds/Tone020"},
    {"Tone021", "Sounds/Tone021"}, {"Tone022", "Sounds/Tone022"}, {"Tone023", "Sounds/Tone023"}, {"Tone024", "Sounds/Tone024"},
    {"Tone025", "Sounds/Tone025"}, {"Tone026", "Sounds/Tone026"}, {"Tone027", "Sounds/Tone027"}, {"Tone028", "Sounds/Tone028"},
    {"Tone029", "Sounds/Tone029"}, {"Tone030", "Sounds/Tone030"}, {"Tone031", "Sounds/Tone031"}, {"Tone032", "Sounds/Tone032"},
    {"Tone033", "Sounds/Tone033"}, {"Tone034", "Sounds/Tone034"}, {"Tone035", "Sounds/Tone035"}, {"Tone036", "Sounds/Tone036"},
    {"Tone037", "Sounds/Tone037"}, {"Tone038", "Sounds/Tone038"}, {"Tone039", "Sounds/Tone039"}, {"Tone040", "Sounds/Tone040"},
    {"Tone041", "Sounds/Tone041"}, {"Tone042", "Sounds/Tone042"}, {"Tone043", "Sounds/Tone043"}, {"Tone044", "Sounds/Tone044"},
    {"Tone045", "Sounds/Tone045"}, {"Tone046", "Sounds/Tone046"}, {"Tone047", "Sounds/Tone047"}, {"Tone048", "Sounds/Tone048"},
    {"Tone049", "Sounds/Tone049"}, {"Tone050", "Sounds/Tone050"}, {"Tone051", "Sounds/Tone051"}, {"Tone052", "Sounds/Tone052"},
    {"Tone053", "Sounds/Tone053"}, {"Tone054", "Sounds/Tone054"}, {"Tone055", "Sounds/Tone055"}, {"Tone056", "Sounds/Tone056"},
    {"Tone057", "Sounds/Tone057"}, {"Tone058", "Sounds/Tone058"}, {"Tone059", "Sounds/Tone059"}, {"Tone060", "Sounds/Tone060"},
    {"Tone061", "Sounds/Tone061"}, {"Tone062", "Sounds/Tone062"}, {"Tone063", "Sounds/Tone063"}, {"Tone064", "Sounds/Tone064"},
    {"Tone065", "Sounds/Tone065"}, {"Tone066", "Sounds/Tone066"}, {"Tone067", "Sounds/Tone067"}, {"Tone068", "Sounds/Tone068"},
    {"Tone069", "Sounds/Tone069"}, {"Tone070", "Sounds/Tone070"}, {"Tone071", "Sounds/Tone071"}, {"Tone072", "Sounds/Tone072"},
    {"Tone073", "Sounds/Tone073"}, {"Tone074", "Sounds/Tone074"}, {"Tone075", "Sounds/Tone075"}, {"Tone076", "Sounds/Tone076"},
    {"Tone077", "Sounds/Tone077"}, {"Tone078", "Sounds/Tone078"}, {"Tone079", "Sounds/Tone079"}, {"Tone080", "Sounds/Tone080"},
    {"Tone081", "Sounds/Tone081"}, {"Tone082", "Sounds/Tone082"}, {"Tone083", "Sounds/Tone083"}, {"Tone084", "Sounds/Tone084"},
    {"Tone085", "Sounds/Tone085"}, {"Tone086", "Sounds/Tone086"}, {"Tone087", "Sounds/Tone087"}, {"Tone088", "Sounds/Tone088"},
    {"Tone089", "Sounds/Tone089"}, {"Tone090", "Sounds/Tone090"}, {"Tone091", "Sounds/Tone091"}, {"Tone092", "Sounds/Tone092"},
    {"Tone093", "Sounds/Tone093"}, {"Tone094", "Sounds/Tone094"}, {"Tone095", "Sounds/Tone095"}, {"Tone096", "Sounds/Tone096"},
    {"Tone097", "Sounds/Tone097"}, {"DoorOpen1", "Sounds/DoorOpen1"}, {"DoorClose1", "Sounds/DoorClose1"},
    {"DoorOpen2", "Sounds/DoorOpen2"}, {"DoorClose2", "Sounds/DoorClose2"},
};
// The doors' clips: opening and closing of the first and of the second set.
inline constexpr const char* const kDoorClips[2][2] = {{"DoorOpen1", "DoorClose1"}, {"DoorOpen2", "DoorClose2"}};
inline constexpr int kSoundClipCount = int(sizeof(kSoundClips) / sizeof(kSoundClips[0]));
static_assert(kSoundClipCount == 107);
// The ghosts' voices: per ghost ID (index ID - 1) its lists of appearance, first-tap and angry
// first-tap voices, each voice a tone of the clip list (ToneNNN by its number); tone 0 is the
// empty key, silence.
inline constexpr int kFirstToneClip = 6;
struct GhostVoiceList
{
    int count;
    int tones[3];
};
struct GhostVoices
{
    GhostVoiceList appear, tap, angryTap;
};
inline constexpr GhostVoices kGhostVoices[kGhostCount] = {
    {{3, {1, 2, 3}}, {3, {4, 5, 6}}, {3, {7, 8, 9}}},
    {{2, {10, 11}}, {2, {12, 13}}, {1, {14}}},
    {{1, {15}}, {1, {16}}, {2, {17, 18}}},
    {{1, {19}}, {1, {20}}, {1, {21}}},
    {{1, {22}}, {1, {23}}, {1, {24}}},
    {{1, {25}}, {1, {26}}, {1, {27}}},
    {{1, {28}}, {1, {29}}, {1, {30}}},
    {{1, {31}}, {1, {32}}, {1, {0}}},
    {{1, {33}}, {1, {34}}, {1, {0}}},
    {{1, {35}}, {2, {36, 37}}, {2, {38, 39}}},
    {{1, {40}}, {1, {41}}, {1, {42}}},
    {{1, {43}}, {1, {44}}, {1, {45}}},
    {{1, {46}}, {1, {47}}, {2, {48, 49}}},
    {{1, {50}}, {2, {51, 52}}, {2, {53, 54}}},
    {{1, {55}}, {1, {56}}, {1, {57}}},
    {{1, {58}}, {2, {59, 60}}, {1, {0}}},
    {{1, {61}}, {1, {62}}, {1, {63}}},
    {{1, {64}}, {1, {65}}, {1, {66}}},
    {{1, {67}}, {1, {68}}, {1, {0}}},
    {{1, {69}}, {1, {70}}, {1, {71}}},
    {{2, {72, 73}}, {2, {74, 75}}, {1, {0}}},
    {{1, {76}}, {1, {77}}, {1, {0}}},
    {{1, {78}}, {1, {79}}, {1, {80}}},
    {{1, {81}}, {1, {82}}, {1, {83}}},
    {{1, {84}}, {1, {85}}, {1, {0}}},
    {{2, {86, 87}}, {1, {88}}, {1, {89}}},
    {{2, {90, 91}}, {2, {92, 93}}, {1, {0}}},
    {{2, {94, 95}}, {3, {96, 97, 1}}, {2, {2, 3}}},
    {{1, {4}}, {1, {5}}, {1, {6}}},
    {{1, {7}}, {1, {8}}, {1, {0}}},
    {{1, {9}}, {1, {10}}, {1, {0}}},
    {{1, {11}}, {1, {12}}, {1, {13}}},
    {{1, {14}}, {1, {15}}, {1, {0}}},
    {{1, {16}}, {1, {17}}, {1, {18}}},
    {{1, {19}}, {1, {20}}, {1, {21}}},
};
// ---- The banish voices: clips of this folder, one name per ghost (index ID - 1); ghosts share
// names, 22 in all ("BanishVoiceNN" by the number below) ----
inline constexpr const char* kBanishVoiceFolder = "Sounds/Banish/";
inline constexpr const char* kBanishVoicePrefix = "BanishVoice";
inline constexpr int kBanishVoiceCount = 22;
inline constexpr int kBanishVoiceOfGhost[kGhostCount] = {1, 2, 3, 4, 5, 1, 1, 6, 7, 8, 1, 9, 3, 10, 11, 1, 12, 10,
                                                         13, 5, 13, 13, 14, 14, 3, 15, 16, 13, 17, 18, 19, 20, 21, 22, 17};
// ---- The message panel, the talk picture, the fade panel and the level-up window ----
inline constexpr const char* kObjectMessagePanel = "MessagePanel";
// The confirmation window's own message panel (its messages show with the window, whatever the
// room's panel shows).
inline constexpr const char* kObjectItemMessagePanel = "ItemMessagePanel";
inline constexpr const char* kObjectMessageLabel = "MessageLabel";
// The panel's backdrop: its touch box is the panel's tap area.
inline constexpr const char* kObjectMessageBackdrop = "MessageBackdrop";
inline constexpr const char* kObjectFrontTapPanel = "FrontTapPanel";
inline constexpr const char* const kObjectTalkerMarks[5] = {"Talker01", "Talker02", "Talker03", "Talker04", "Talker05"};
inline constexpr const char* kObjectHaze = "Haze";
inline constexpr const char* kObjectHazeFace = "HazeFace";
inline constexpr const char* kObjectBkPanel = "BlackPanel";
// The level-up window: its prefab, its six pairs of messages (1-2, 3-4, ... 11-12) and the part
// shown below level 36; the room's level-up sound.
inline constexpr const char* kLevelUpWindowPrefab = "Prefabs/LevelUpWindow";
inline constexpr const char* kObjectLevelUpWindow = "LevelUpWindow";
inline constexpr const char* const kLevelUpWindowObjects[12] = {"LvUpMessage01", "LvUpMessage02", "LvUpMessage03", "LvUpMessage04",
                                                               "LvUpMessage05", "LvUpMessage06", "LvUpMessage07", "LvUpMessage08",
                                                               "LvUpMessage09", "LvUpMessage10", "LvUpMessage11", "LvUpMessage12"};
inline constexpr const char* kObjectLevelUpNext = "LvUpNext";
inline constexpr const char* kObjectLevelUpClose = "LvUpClose";
inline constexpr const char* kObjectLevelUpSound = "LevelUpSound";
inline constexpr const char* kSoundManagerLogPrefix = "SoundManager: clips loaded, sprayer ";
// ---- The girl's life and the game over ----
inline constexpr const char* kHeartEmptySprite = "HeartEmpty";
// The hearts are named this followed by their index.
inline constexpr const char* kHeartName = "SakuLife";
inline constexpr const char* kScarePictureA = "Prefabs/ScarePictureA";
inline constexpr const char* kScarePictureB = "Prefabs/ScarePictureB";
inline constexpr const char* kDeathCryClip = "Sounds/DeathCry";
inline constexpr const char* kGameOverPanelPrefab = "Prefabs/GameOverPanel";
inline constexpr const char* kGameOverMusicClip = "Sounds/GameOver";
// ---- Phenomena: the sting, the poltergeist's and the spawned effects' sounds, effects A and B ----
inline constexpr const char* kObjectStingSound = "StingSound";
inline constexpr const char* kObjectPoltergeistSound = "PoltergeistSound";
inline constexpr const char* kObjectPhenomenonSound = "PhenomenonSound";
inline constexpr const char* kPhenomenonPrefabA = "Prefabs/PhenomenonA";
inline constexpr const char* kPhenomenonPrefabB = "Prefabs/PhenomenonB";
// ---- Item windows: the window, the arrows (unlimited, pack, single), their base and sound ----
inline constexpr const char* kItemWindowPrefab = "Prefabs/ItemUseWindow";
inline constexpr const char* const kArrowPrefabs[3] = {"Prefabs/HamayaGold", "Prefabs/HamayaPack", "Prefabs/Hamaya"};
inline constexpr const char* kObjectHamayaBase = "HamayaBase";
inline constexpr const char* kObjectArrowSound = "HamayaSound";
// ---- Screen shots and sharing ----
inline constexpr const char* kObjectShutterSound = "ShutterSound";
inline constexpr const char* kScreenshotViewPrefab = "Prefabs/ScreenshotView";
inline constexpr const char* kObjectSocialSend = "SocialSend";
// ---- The first-appearance scenes: their prefabs (this prefix and the ghost ID) and the room
// objects they find by name ----
inline constexpr const char* kFirstScenePrefix = "FirstAppearance/Ghost";
// The three interface objects the scenes hide are BaseIF, the HUD panel and the room controls.
// The room door (scene 2's), the object scenes 9, 14 and 32 turn, the one scene 17 hides and
// the prefab it spawns (the phenomenon's effect), and where scenes 27 and 29 show their images
// (a panel of its own in front of the HUD, shown while the scenes hide the HUD).
inline constexpr const char* kObjectRoomDoor = "Door1";
inline constexpr const char* kObjectTurning = "TurningObject";
inline constexpr const char* kObjectSceneHidden = "Vase";
// Scene 17 spawns the room's phenomenon A.
inline constexpr const char* kScenePhenomenonPrefab = kPhenomenonPrefabA;
inline constexpr const char* kObjectOmenParent = "OmenImageParent";
// The pairs whose colliders scene 20 and scene 33 switch off while they run.
inline constexpr const char* const kObjectsBlocked[2] = {"SoundObject1", "SoundObject2"};
inline constexpr const char* const kObjectsCollider[2] = {"PhotoFrame1", "PhotoFrame2"};
// ---- Screen modes of the room: the curtain, the shared header of the screens, the sounds ----
// The header the three screens switch (a child of the screen object) and the child of it the
// way into the dictionary shrinks away.
inline constexpr const char* kObjectScreenHeader = "ScreenHeader";
inline constexpr const char* kScreenHeaderShrinking = "HeaderNotice";
inline constexpr const char* kObjectSwitchSound = "SwitchSound";
inline constexpr const char* kObjectDictMusic = "DictMusic";
inline constexpr const char* kObjectExchangeMusic = "ExchangeMusic";
// The header's thirteen children, and the three of them the dictionary shows.
inline constexpr const char* const kScreenHeaderChildren[13] = {"HeaderNotice", "HeaderBack", "HeaderTitleDict", "HeaderTitleExchange",
                                                                "HeaderPoints", "HeaderLevel", "HeaderItems", "HeaderSettings",
                                                                "HeaderShot", "HeaderHelp", "HeaderDictButton", "HeaderExchangeButton",
                                                                "HeaderLife"};
inline constexpr const char* const kDictHeaderShown[3] = {"HeaderBack", "HeaderTitleDict", "HeaderPoints"};
// ---- The ghost dictionary (UIDict): its root and groups, the exchange root's children it hides ----
inline constexpr const char* kObjectDictRoot = "DictRoot";
inline constexpr const char* kDictGhostTab = "GhostTab";
inline constexpr const char* kDictMayokeTab = "MayokeTab";
inline constexpr const char* kDictGhostGroup = "GhostList";
inline constexpr const char* kDictMayokeGroup = "MayokeList";
inline constexpr const char* kDictDetailGroup = "GhostDetail";
inline constexpr const char* const kDictFrame[2] = {"DictFrameTop", "DictFrameBottom"};
inline constexpr const char* kObjectDictGhostTabSprite = "GhostTabSprite";
inline constexpr const char* kObjectDictMayokeTabSprite = "MayokeTabSprite";
inline constexpr const char* kObjectExchangeRoot = "ExchangeRoot";
inline constexpr const char* const kExchangeRootChildren[3] = {"ExchangeFrame", "ExchangeItems", "ExchangeMessage"};
// The exchange's items group (the root's second child): per kind (arrows 1-3, talismans 1-3)
// its button with an owned mark under it and its confirmation group; the sprite raised in the
// talisman mode.
inline constexpr const char* const kExchangeItemButtons[6] = {"HamayaItem1", "HamayaItem2", "HamayaItem3", "OfudaItem1", "OfudaItem2", "OfudaItem3"};
inline constexpr const char* const kExchangeConfirmGroups[6] = {"HamayaConfirm1", "HamayaConfirm2", "HamayaConfirm3",
                                                                "OfudaConfirm1",  "OfudaConfirm2",  "OfudaConfirm3"};
inline constexpr const char* kExchangeOwnedMark = "OwnedMark";
inline constexpr const char* kObjectOfudaTabSprite = "OfudaTabSprite";
inline constexpr const char* kObjectHamayaTabSprite = "HamayaTabSprite";
// The new-ghost notice: its prefab, the name the room gives it, its labels and picture, and the
// folder of the ghosts' pictures (named by the master's dictionary model name).
inline constexpr const char* kNewGhostNoticePrefab = "Prefabs/NewGhostNotice";
inline constexpr const char* kObjectNewGhostNotice = "NewGhostNotice";
inline constexpr const char* kNewGhostNoticeName = "NoticeName";
inline constexpr const char* kNewGhostNoticeText = "NoticeText";
inline constexpr const char* kNewGhostNoticePicture = "NoticePicture";
inline constexpr const char* kNewGhostNoticeOK = "NoticeOK";
inline constexpr const char* kGhostPictureFolder = "GhostPictures/";
// The exchange's talk window (the root's third child): its parts' names, apart from the room's.
inline constexpr const char* kExchangeTalkBackdrop = "ExchangeTalkBackdrop";
inline constexpr const char* kExchangeTalkLabel = "ExchangeTalkLabel";
inline constexpr const char* const kExchangeTalkerMarks[5] = {"ExchangeTalker1", "ExchangeTalker2", "ExchangeTalker3", "ExchangeTalker4",
                                                              "ExchangeTalker5"};
inline constexpr const char* kExchangeTapPanel = "ExchangeTapPanel";
// The 36 slots: this five-character prefix and the slot number as two digits.
inline constexpr const char* kDictSlotPrefix = "Dslot";
inline constexpr int kDictSlotCount = 36;
// What the reload makes under a slot (these prefixes and the ghost ID), the text prefab and where
// the dictionary models are (this folder and the master's model name).
inline constexpr const char* kDictNumberPlatePrefix = "DictNumber";
inline constexpr const char* kDictModelPrefix = "DictModel";
inline constexpr const char* kDictNamePlatePrefix = "DictName";
inline constexpr const char* kDictTextPrefab = "Prefabs/DictText";
inline constexpr const char* kDictModelFolder = "DictModels/";
inline constexpr const char* kObjectDictDetailAnchor = "DictDetailAnchor";
inline constexpr const char* kDictDetailModel = "DictDetailModel";
// The texts: the number's prefix, the title's separator, an unmet ghost's name, the rate's
// suffix and the count shown for the ending's entry.
inline constexpr const char* kDictNumberPrefix = "No.";
inline constexpr const char* kDictSeparator = "  ";
inline constexpr const char* kDictUnmetText = "???";
inline constexpr const char* kDictRateSuffix = "%";
inline constexpr const char* kDictEndingCount = "-";
// ---- The room's popup (DialogWindow): its panels, children of the popup found by these names ----
inline constexpr const char* kObjectDialogWindow = "DialogWindow";
inline constexpr const char* kDialogSettingChild = "SettingWindow";
inline constexpr const char* kDialogHelpChild = "HelpWindow";
// The child showLvUp hides.
inline constexpr const char* kDialogLevelUpChild = "LvUpInfo";
// The settings panel's six switch marks (music, effects, vibration; on and off each), its review
// offer and the panels the settings and help children show.
inline constexpr const char* const kSettingMarks[6] = {"BGMOnMark", "BGMOffMark", "SEOnMark", "SEOffMark", "VibeOnMark", "VibeOffMark"};
inline constexpr const char* kObjectReviewInfo = "ReviewInfo";
inline constexpr const char* kObjectSettingPanel = "SettingPanel";
inline constexpr const char* kObjectHelpPanel = "HelpPanel";
} // namespace GameNames
