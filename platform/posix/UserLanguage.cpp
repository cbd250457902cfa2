#include "platform/posix/UserLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace Platform::Posix {
namespace {

constexpr std::uint16_t EnglishUs = 0x0409;
constexpr std::uint16_t CustomDefault = 0x0C00;  // LOCALE_CUSTOM_DEFAULT
constexpr std::uint16_t PrimaryLanguageMask = 0x03FF;

struct LocaleLanguage {
  std::string_view name;  // ISO 639 language, "_" and ISO 3166 country, "@" and a script if any
  std::uint16_t id;       // the language identifier of the published Windows LCID tables
};

// Sorted by name: each locale that glibc offers, and each language alone, for which Wine takes a
// UI language other than US English, with the language it takes. That is the published
// identifier of the language and country in nearly every case. A language alone stands for its
// default country (Bangladesh for Bengali, as in Wine). A locale that Wine knows by name but that
// has no identifier of its own (Belgian German, Catalan in Andorra) is 0x0C00,
// LOCALE_CUSTOM_DEFAULT, as Wine gives for it. One it does not know is missing here and so US
// English, as in Wine: "sr_RS" among them, though the tables have 0x281A for Serbian (Cyrillic,
// Serbia). A modifier that names a script or a variant is listed with its locale where it changes
// the language ("sr_RS@latin", and "be_BY@latin", which Wine does not know); any other ("@euro")
// leaves the locale's language as it is. Five to a line, in columns, so it reads as a table.
// clang-format off
constexpr LocaleLanguage Languages[] = {
    {"aa", 0x0C00},      {"aa_DJ", 0x0C00},   {"aa_ER", 0x0C00},   {"aa_ET", 0x0C00},   {"af", 0x0436},
    {"af_ZA", 0x0436},   {"ak", 0x0C00},      {"ak_GH", 0x0C00},   {"am", 0x045E},      {"am_ET", 0x045E},
    {"ar", 0x0401},      {"ar_AE", 0x3801},   {"ar_BH", 0x3C01},   {"ar_DZ", 0x1401},   {"ar_EG", 0x0C01},
    {"ar_IQ", 0x0801},   {"ar_JO", 0x2C01},   {"ar_KW", 0x3401},   {"ar_LB", 0x3001},   {"ar_LY", 0x1001},
    {"ar_MA", 0x1801},   {"ar_OM", 0x2001},   {"ar_QA", 0x4001},   {"ar_SA", 0x0401},   {"ar_SD", 0x0C00},
    {"ar_SS", 0x0C00},   {"ar_SY", 0x2801},   {"ar_TN", 0x1C01},   {"ar_YE", 0x2401},   {"as", 0x044D},
    {"as_IN", 0x044D},   {"ast", 0x0C00},     {"ast_ES", 0x0C00},  {"az", 0x042C},      {"be", 0x0423},
    {"be_BY", 0x0423},   {"be_BY@latin", 0x0409}, {"bem", 0x0C00},     {"bem_ZM", 0x0C00},  {"bg", 0x0402},
    {"bg_BG", 0x0402},   {"bn", 0x0845},      {"bn_BD", 0x0845},   {"bn_IN", 0x0445},   {"bo", 0x0451},
    {"bo_CN", 0x0451},   {"bo_IN", 0x0C00},   {"br", 0x047E},      {"br_FR", 0x047E},   {"brx", 0x0C00},
    {"brx_IN", 0x0C00},  {"bs", 0x141A},      {"byn", 0x0C00},     {"byn_ER", 0x0C00},  {"ca", 0x0403},
    {"ca_AD", 0x0C00},   {"ca_ES", 0x0403},   {"ca_ES@valencia", 0x0803}, {"ca_FR", 0x0C00},
    {"ca_IT", 0x0C00},   {"ce", 0x0C00},      {"ce_RU", 0x0C00},   {"chr", 0x045C},     {"chr_US", 0x045C},
    {"ckb", 0x0492},     {"ckb_IQ", 0x0492},  {"co", 0x0483},      {"co_FR", 0x0483},   {"cs", 0x0405},
    {"cs_CZ", 0x0405},   {"cy", 0x0452},      {"cy_GB", 0x0452},   {"da", 0x0406},      {"da_DK", 0x0406},
    {"de", 0x0407},      {"de_AT", 0x0C07},   {"de_BE", 0x0C00},   {"de_CH", 0x0807},   {"de_DE", 0x0407},
    {"de_IT", 0x0C00},   {"de_LI", 0x1407},   {"de_LU", 0x1007},   {"doi", 0x0C00},     {"doi_IN", 0x0C00},
    {"dsb", 0x082E},     {"dsb_DE", 0x082E},  {"dv", 0x0465},      {"dv_MV", 0x0465},   {"dz", 0x0C51},
    {"dz_BT", 0x0C51},   {"el", 0x0408},      {"el_CY", 0x0C00},   {"el_GR", 0x0408},   {"en", 0x0409},
    {"en_AG", 0x0C00},   {"en_AU", 0x0C09},   {"en_BW", 0x0C00},   {"en_BZ", 0x2809},   {"en_CA", 0x1009},
    {"en_DK", 0x0C00},   {"en_GB", 0x0809},   {"en_HK", 0x3C09},   {"en_IE", 0x1809},   {"en_IL", 0x0C00},
    {"en_IN", 0x4009},   {"en_JM", 0x2009},   {"en_MY", 0x4409},   {"en_NG", 0x0C00},   {"en_NZ", 0x1409},
    {"en_PH", 0x3409},   {"en_SC", 0x0C00},   {"en_SG", 0x4809},   {"en_TT", 0x2C09},   {"en_US", 0x0409},
    {"en_ZA", 0x1C09},   {"en_ZM", 0x0C00},   {"en_ZW", 0x3009},   {"eo", 0x0C00},      {"es", 0x0C0A},
    {"es_AR", 0x2C0A},   {"es_BO", 0x400A},   {"es_CL", 0x340A},   {"es_CO", 0x240A},   {"es_CR", 0x140A},
    {"es_CU", 0x5C0A},   {"es_DO", 0x1C0A},   {"es_EC", 0x300A},   {"es_ES", 0x0C0A},   {"es_GT", 0x100A},
    {"es_HN", 0x480A},   {"es_MX", 0x080A},   {"es_NI", 0x4C0A},   {"es_PA", 0x180A},   {"es_PE", 0x280A},
    {"es_PR", 0x500A},   {"es_PY", 0x3C0A},   {"es_SV", 0x440A},   {"es_US", 0x540A},   {"es_UY", 0x380A},
    {"es_VE", 0x200A},   {"et", 0x0425},      {"et_EE", 0x0425},   {"eu", 0x042D},      {"eu_ES", 0x042D},
    {"fa", 0x0429},      {"fa_IR", 0x0429},   {"ff", 0x0867},      {"ff_SN", 0x0867},   {"fi", 0x040B},
    {"fi_FI", 0x040B},   {"fil", 0x0464},     {"fil_PH", 0x0464},  {"fo", 0x0438},      {"fo_FO", 0x0438},
    {"fr", 0x040C},      {"fr_BE", 0x080C},   {"fr_CA", 0x0C0C},   {"fr_CH", 0x100C},   {"fr_FR", 0x040C},
    {"fr_LU", 0x140C},   {"fr_MC", 0x180C},   {"fur", 0x0C00},     {"fur_IT", 0x0C00},  {"fy", 0x0462},
    {"fy_NL", 0x0462},   {"ga", 0x083C},      {"ga_IE", 0x083C},   {"gd", 0x0491},      {"gd_GB", 0x0491},
    {"gl", 0x0456},      {"gl_ES", 0x0456},   {"gu", 0x0447},      {"gu_IN", 0x0447},   {"gv", 0x0C00},
    {"gv_GB", 0x0C00},   {"ha", 0x0468},      {"ha_NG", 0x0468},   {"he", 0x040D},      {"he_IL", 0x040D},
    {"hi", 0x0439},      {"hi_IN", 0x0439},   {"hr", 0x041A},      {"hr_BA", 0x101A},   {"hr_HR", 0x041A},
    {"hsb", 0x042E},     {"hsb_DE", 0x042E},  {"hu", 0x040E},      {"hu_HU", 0x040E},   {"hy", 0x042B},
    {"hy_AM", 0x042B},   {"ia", 0x0C00},      {"id", 0x0421},      {"id_ID", 0x0421},   {"ig", 0x0470},
    {"ig_NG", 0x0470},   {"is", 0x040F},      {"is_IS", 0x040F},   {"it", 0x0410},      {"it_CH", 0x0810},
    {"it_IT", 0x0410},   {"iu", 0x085D},      {"ja", 0x0411},      {"ja_JP", 0x0411},   {"ka", 0x0437},
    {"ka_GE", 0x0437},   {"kab", 0x0C00},     {"kab_DZ", 0x0C00},  {"kk", 0x043F},      {"kk_KZ", 0x043F},
    {"kl", 0x046F},      {"kl_GL", 0x046F},   {"km", 0x0453},      {"km_KH", 0x0453},   {"kn", 0x044B},
    {"kn_IN", 0x044B},   {"ko", 0x0412},      {"ko_KR", 0x0412},   {"kok", 0x0457},     {"kok_IN", 0x0457},
    {"ks", 0x0060},      {"ks_IN", 0x0C00},   {"ks_IN@devanagari", 0x0860}, {"ku", 0x0492},
    {"kw", 0x0C00},      {"kw_GB", 0x0C00},   {"ky", 0x0440},      {"ky_KG", 0x0440},   {"lb", 0x046E},
    {"lb_LU", 0x046E},   {"lg", 0x0C00},      {"lg_UG", 0x0C00},   {"ln", 0x0C00},      {"ln_CD", 0x0C00},
    {"lo", 0x0454},      {"lo_LA", 0x0454},   {"lt", 0x0427},      {"lt_LT", 0x0427},   {"lv", 0x0426},
    {"lv_LV", 0x0426},   {"mai", 0x0C00},     {"mai_IN", 0x0C00},  {"mfe", 0x0C00},     {"mfe_MU", 0x0C00},
    {"mg", 0x0C00},      {"mg_MG", 0x0C00},   {"mi", 0x0481},      {"mi_NZ", 0x0481},   {"mk", 0x042F},
    {"mk_MK", 0x042F},   {"ml", 0x044C},      {"ml_IN", 0x044C},   {"mn", 0x0450},      {"mn_MN", 0x0450},
    {"mni", 0x0458},     {"mni_IN", 0x0458},  {"mr", 0x044E},      {"mr_IN", 0x044E},   {"ms", 0x043E},
    {"ms_MY", 0x043E},   {"mt", 0x043A},      {"mt_MT", 0x043A},   {"my", 0x0455},      {"my_MM", 0x0455},
    {"nb", 0x0414},      {"nb_NO", 0x0414},   {"nds", 0x0C00},     {"nds_DE", 0x0C00},  {"nds_NL", 0x0C00},
    {"ne", 0x0461},      {"ne_NP", 0x0461},   {"nl", 0x0413},      {"nl_AW", 0x0C00},   {"nl_BE", 0x0813},
    {"nl_NL", 0x0413},   {"nn", 0x0814},      {"nn_NO", 0x0814},   {"no", 0x0414},      {"nr", 0x0C00},
    {"nr_ZA", 0x0C00},   {"nso", 0x046C},     {"nso_ZA", 0x046C},  {"oc", 0x0482},      {"oc_FR", 0x0482},
    {"om", 0x0472},      {"om_ET", 0x0472},   {"om_KE", 0x0C00},   {"or", 0x0448},      {"or_IN", 0x0448},
    {"os", 0x0C00},      {"os_RU", 0x0C00},   {"pa", 0x0446},      {"pa_IN", 0x0446},   {"pl", 0x0415},
    {"pl_PL", 0x0415},   {"ps", 0x0463},      {"ps_AF", 0x0463},   {"pt", 0x0416},      {"pt_BR", 0x0416},
    {"pt_PT", 0x0816},   {"quz", 0x046B},     {"quz_PE", 0x0C6B},  {"ro", 0x0418},      {"ro_MD", 0x0818},
    {"ro_RO", 0x0418},   {"ru", 0x0419},      {"ru_MD", 0x0819},   {"ru_RU", 0x0419},   {"ru_UA", 0x0C00},
    {"rw", 0x0487},      {"rw_RW", 0x0487},   {"sa", 0x044F},      {"sa_IN", 0x044F},   {"sah", 0x0485},
    {"sah_RU", 0x0485},  {"sat", 0x0C00},     {"sc", 0x0C00},      {"sc_IT", 0x0C00},   {"sd", 0x0859},
    {"sd_IN@devanagari", 0x0459}, {"se", 0x043B},      {"se_NO", 0x043B},   {"si", 0x045B},
    {"si_LK", 0x045B},   {"sk", 0x041B},      {"sk_SK", 0x041B},   {"sl", 0x0424},      {"sl_SI", 0x0424},
    {"so", 0x0477},      {"so_DJ", 0x0C00},   {"so_ET", 0x0C00},   {"so_KE", 0x0C00},   {"so_SO", 0x0477},
    {"sq", 0x041C},      {"sq_AL", 0x041C},   {"sq_MK", 0x0C00},   {"sr", 0x241A},
    {"sr_RS@latin", 0x241A}, {"ss", 0x0C00},      {"ss_ZA", 0x0C00},   {"st", 0x0430},      {"st_ZA", 0x0430},
    {"sv", 0x041D},      {"sv_FI", 0x081D},   {"sv_SE", 0x041D},   {"sw", 0x0441},      {"sw_KE", 0x0441},
    {"sw_TZ", 0x0C00},   {"syr", 0x045A},     {"ta", 0x0449},      {"ta_IN", 0x0449},   {"ta_LK", 0x0849},
    {"te", 0x044A},      {"te_IN", 0x044A},   {"tg", 0x0428},      {"tg_TJ", 0x0428},   {"th", 0x041E},
    {"th_TH", 0x041E},   {"ti", 0x0873},      {"ti_ER", 0x0873},   {"ti_ET", 0x0473},   {"tig", 0x0C00},
    {"tig_ER", 0x0C00},  {"tk", 0x0442},      {"tk_TM", 0x0442},   {"tn", 0x0432},      {"tn_ZA", 0x0432},
    {"to", 0x0C00},      {"to_TO", 0x0C00},   {"tr", 0x041F},      {"tr_CY", 0x0C00},   {"tr_TR", 0x041F},
    {"ts", 0x0431},      {"ts_ZA", 0x0431},   {"tt", 0x0444},      {"tt_RU", 0x0444},   {"ug", 0x0480},
    {"ug_CN", 0x0480},   {"uk", 0x0422},      {"uk_UA", 0x0422},   {"ur", 0x0420},      {"ur_IN", 0x0820},
    {"ur_PK", 0x0420},   {"uz", 0x0443},      {"uz_UZ@cyrillic", 0x0843}, {"ve", 0x0433},
    {"ve_ZA", 0x0433},   {"vi", 0x042A},      {"vi_VN", 0x042A},   {"wa", 0x0C00},      {"wa_BE", 0x0C00},
    {"wae", 0x0C00},     {"wae_CH", 0x0C00},  {"wal", 0x0C00},     {"wal_ET", 0x0C00},  {"wo", 0x0488},
    {"wo_SN", 0x0488},   {"xh", 0x0434},      {"xh_ZA", 0x0434},   {"yi", 0x043D},      {"yo", 0x046A},
    {"yo_NG", 0x046A},   {"yue", 0x0C00},     {"zh", 0x0804},      {"zh_CN", 0x0804},   {"zh_HK", 0x0C04},
    {"zh_MO", 0x1404},   {"zh_SG", 0x1004},   {"zh_TW", 0x0404},   {"zu", 0x0435},      {"zu_ZA", 0x0435},
};
// clang-format on

static_assert(std::is_sorted(std::begin(Languages), std::end(Languages),
                             [](const LocaleLanguage& a, const LocaleLanguage& b) { return a.name < b.name; }));

std::optional<std::uint16_t> Lookup(std::string_view name) {
  const auto found =
      std::lower_bound(std::begin(Languages), std::end(Languages), name,
                       [](const LocaleLanguage& entry, std::string_view key) { return entry.name < key; });
  if (found == std::end(Languages) || found->name != name) return std::nullopt;
  return found->id;
}

// The name of a locale without its codeset and modifier: "de_BE" of "de_BE.UTF-8@euro".
std::string_view NameOf(std::string_view locale) {
  return locale.substr(0, std::min(locale.find('.'), locale.find('@')));
}

// Of the locales that Wine knows by name only, those whose parent is not the language alone: the
// parent's language identifier, as Wine's resource loader asks for it (measured: under ks_IN it
// asks for 0x0460, Kashmiri in Arabic script, and not for 0x0060).
constexpr LocaleLanguage ScriptParents[] = {{"ks_IN", 0x0460}};

const char* LocaleSetting() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

}  // namespace

std::uint16_t ParentLanguageOfLocale(std::string_view locale) {
  if (LanguageOfLocale(locale) != CustomDefault) return 0;
  const std::string_view name = NameOf(locale);
  for (const LocaleLanguage& parent : ScriptParents) {
    if (parent.name == name) return parent.id;
  }
  // The language alone, with SUBLANG_NEUTRAL: "de" of "de_BE" is 0x0007, not 0x0407.
  const auto language = Lookup(name.substr(0, name.find('_')));
  if (!language || *language == CustomDefault) return 0;
  return static_cast<std::uint16_t>(*language & PrimaryLanguageMask);
}

ResourceLanguages LanguagesOfLocale(std::string_view locale) {
  const std::uint16_t user = LanguageOfLocale(locale).value_or(EnglishUs);
  // Wine's system UI language is the user's, or US English for a locale it knows by name only.
  return {user, ParentLanguageOfLocale(locale), user == CustomDefault ? EnglishUs : user};
}

ResourceLanguages UserResourceLanguages() {
  const char* setting = LocaleSetting();
  if (setting == nullptr) return {EnglishUs, 0, EnglishUs};
  // Every file of a check asks twice, under the same setting: the answer for the setting last
  // seen is kept, and asked again whenever the setting reads otherwise.
  thread_local std::string lastSetting;
  thread_local std::optional<ResourceLanguages> lastLanguages;
  if (!lastLanguages || lastSetting != setting) {
    lastSetting = setting;
    lastLanguages = LanguagesOfLocale(setting);
  }
  return *lastLanguages;
}

std::optional<std::uint16_t> LanguageOfLocale(std::string_view locale) {
  // language[_COUNTRY][.codeset][@modifier]: the codeset says nothing of the language.
  const std::size_t at = locale.find('@');
  const std::string_view modifier = at == std::string_view::npos ? std::string_view{} : locale.substr(at);
  const std::string_view name = locale.substr(0, std::min(locale.find('.'), at));
  if (!modifier.empty()) {
    if (const auto id = Lookup(std::string(name) + std::string(modifier))) return id;
  }
  return Lookup(name);
}

std::uint16_t UserUiLanguage() {
  const char* setting = LocaleSetting();
  return setting == nullptr ? EnglishUs : LanguageOfLocale(setting).value_or(EnglishUs);
}

}  // namespace Platform::Posix
