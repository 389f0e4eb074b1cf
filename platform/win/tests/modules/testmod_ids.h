// Ids of the test modules' resources, shared by the scripts and the tests.
#define IDS_HELLO 1
#define IDS_LONG 2
#define IDS_EMPTY 3
#define IDS_ESCAPES 4
#define IDS_SECOND_BLOCK 17
#define IDS_LAST 65535
#define IDD_TEST 100
#define IDC_NAME 1001
#define IDC_CHECK (IDC_NAME + 1)
#define IDC_LIST 1003
#define IDB_PICTURE 200
#define IDI_MAIN 300
#define IDR_DATA 400
#define RT_GRAYTABLE 0x107
