// Ids of the language resource libraries' strings and dialogs.
#define IDS_LANGUAGE_NAME 1
#define IDS_DRIVER_NAME 2
#define IDD_LANGUAGE_TEST 100
#define IDC_LANGUAGE_TEXT 1000
#define IDS_DEFAULT_FONT 3300
