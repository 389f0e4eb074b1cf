// Ids of the language resource libraries' strings and dialogs.
#define IDS_LANGUAGE_NAME 1
#define IDS_DRIVER_NAME 2
#define IDD_LANGUAGE_TEST 100
#define IDC_LANGUAGE_TEXT 1000
#define IDS_DEFAULT_FONT 3300
// Printing: message caption, driver-setting names and questions, PC-environment warning, and
// the density-sensor messages (11400 + cause, plus 4 when the printer is another computer's).
#define IDS_MESSAGE_CAPTION 3801
#define IDS_DRVSETTING_DELETE_ASK 4119
#define IDS_DRVSETTING_FILE1 9604
#define IDS_DRVSETTING_FILE2 9606
#define IDS_PCENV_DISK_LOW 10201
#define IDS_PCENV_MEMORY_LOW 10202
#define IDS_PCENV_ADVICE 10204
#define IDS_DRVSETTING_FULL 10301
#define IDS_DENSITY_USB_FAILED 11400
#define IDS_DENSITY_NET_FAILED 11401
#define IDS_DENSITY_NO_ROUTE 11402
#define IDS_DENSITY_REMOTE 11403
#define IDS_DENSITY_USB_FAILED_REMOTE 11404
#define IDS_DENSITY_NET_FAILED_REMOTE 11405
#define IDS_DENSITY_NO_ROUTE_REMOTE 11406
