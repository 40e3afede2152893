#pragma once
// What the game may ask about the device it runs on: the system language, the
// application identifier, the screen size and the sleep time-out.
//
// The values start from the process (the language from the locale in LC_ALL,
// LC_MESSAGES or LANG, first one set wins) and from fixed defaults: identifier
// "com.velmora.host", screen 1280x720, sleep time-out SystemSetting. The app
// sets them from its settings record (Settings::ApplyToDevice); tests set them
// directly and call Reset() afterwards. Nothing here touches real hardware: the
// screen size and the sleep time-out are what the host reports to the game.
// Main thread only.

#include <optional>
#include <string>
#include <string_view>

namespace Engine {

// The languages a game can be told about. The order is part of the contract
// (scripts receive the value as a number); never insert, only append before Unknown.
enum class SystemLanguage {
  Afrikaans,
  Arabic,
  Basque,
  Belarusian,
  Bulgarian,
  Catalan,
  Chinese,  // Chinese with no script or region known
  Czech,
  Danish,
  Dutch,
  English,
  Estonian,
  Faroese,
  Finnish,
  French,
  German,
  Greek,
  Hebrew,
  Icelandic,
  Indonesian,
  Italian,
  Japanese,
  Korean,
  Latvian,
  Lithuanian,
  Norwegian,
  Polish,
  Portuguese,
  Romanian,
  Russian,
  SerboCroatian,  // Serbian, Croatian and Bosnian
  Slovak,
  Slovenian,
  Spanish,
  Swedish,
  Thai,
  Turkish,
  Ukrainian,
  Vietnamese,
  ChineseSimplified,
  ChineseTraditional,
  Hungarian,
  Unknown,
};

// The enumerator's own word: SystemLanguage::SerboCroatian -> "SerboCroatian".
const char* SystemLanguageName(SystemLanguage language);
// The inverse of SystemLanguageName, ignoring letter case; nullopt for any other text.
std::optional<SystemLanguage> ParseSystemLanguage(std::string_view text);

// Values of Device::sleepTimeout() besides a positive number of seconds.
namespace SleepTimeout {
inline constexpr int NeverSleep = -1;     // keep the screen on
inline constexpr int SystemSetting = -2;  // whatever the user set for the device
}  // namespace SleepTimeout

class Device {
 public:
  static SystemLanguage systemLanguage();
  static void setSystemLanguage(SystemLanguage language);

  static const std::string& applicationIdentifier();  // e.g. "com.velmora.host"
  static void setApplicationIdentifier(std::string identifier);

  static int screenWidth();  // pixels
  static int screenHeight();
  static void setScreenWidth(int pixels);
  static void setScreenHeight(int pixels);

  static int sleepTimeout();  // seconds, or SleepTimeout::NeverSleep / SystemSetting
  static void setSleepTimeout(int seconds);

  // Every value back to its default, re-reading the locale from the environment.
  static void Reset();

  // The language a POSIX locale or language tag names: "en_US.UTF-8" -> English,
  // "zh_CN" -> ChineseSimplified, "zh_TW" / "zh-Hant" -> ChineseTraditional,
  // "sr_RS@latin" -> SerboCroatian. "C", "POSIX", "" and unknown codes -> Unknown.
  static SystemLanguage LanguageFromLocale(std::string_view locale);
};

}  // namespace Engine
