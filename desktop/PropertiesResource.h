// Resource ids of the settings and store profile dialogs (Properties.rc).
// Control ids are per dialog; the names say which dialog they belong to.
#pragma once

#ifndef IDC_STATIC
// The same guard appears in the other resource headers, so any of them can be included together
// without a redefinition.
#define IDC_STATIC (-1)
#endif

// Templates.
#define IDD_SETTINGS                    3000
// Template ids run from 3000 to 3006, one per dialog. The load status controls use 3100 to 3104,
// above every other control id in this header.
#define IDD_STORE_PROPERTIES            3001
#define IDD_CUSTOMERS_PROPERTIES        3002

// Settings.
#define IDC_SET_DISPLAY_ACCOUNT_NUMBERS 1076
// Control ids need only be unique within one template: 1076 and 1078 appear again in the Products
// dialog, and 1076 also in the order-document settings.
#define IDC_SET_SHOW_PROPERTIES         1077
#define IDC_SET_USE_WIZARD              1078
#define IDC_SET_RUN_IN_TASKBAR          1079
#define IDC_SET_QB_XML_LOG              1081
#define IDC_SET_STORE_XML_LOG           1082
#define IDC_SET_SUBSCRIBE_HELPER        1137

// Store Properties.
#define IDC_PROP_QB_FILE                1025
// 1030 here is the log file browse button; the Customers and Products templates give 1030 to their
// price group lists.
#define IDC_PROP_NAME                   1026
#define IDC_PROP_LOG_FILE               1027
#define IDC_PROP_BROWSE_QB_FILE         1028
#define IDC_PROP_INTERVAL               1029
#define IDC_PROP_BROWSE_LOG_FILE        1030
#define IDC_PROP_URL                    1036
#define IDC_PROP_STORE_CODE             1037
#define IDC_PROP_LOGIN                  1019
#define IDC_PROP_PASSWORD               1020
#define IDC_PROP_MAINTENANCE            1154
#define IDC_PROP_MANUAL                 1014
#define IDC_PROP_AUTOMATIC              1015
#define IDC_PROP_UNIT                   1017
#define IDC_PROP_PRODUCTS               1011
#define IDC_PROP_CUSTOMERS              1012
#define IDC_PROP_ORDERS                 1013
#define IDC_PROP_FIELDS                 1016

// Customers.
#define IDC_CUST_FROM_STORE             1038
// The Customers and Products templates give matching controls the same values (1038, 1039, 1075,
// 1150 and 1040 to 1044 with their lists). Changing one of these ids breaks that match unless its
// counterpart changes too.
#define IDC_CUST_FROM_QB                1039
#define IDC_CUST_RESOLUTION_LABEL       1078
#define IDC_CUST_RESOLUTION             1040
#define IDC_CUST_DIRECTION_LABEL        1098
#define IDC_CUST_DIRECTION              1097
#define IDC_CUST_FULL_SCAN              1075
#define IDC_CUST_RECREATE               1150
#define IDC_CUST_GROUPS_BOX             1041
#define IDC_CUST_PRICE_LABEL            1042
// The three group lists take 1030 to 1032, each placed after its label id 1042 to 1044.
#define IDC_CUST_PRICE_GROUPS           1030
#define IDC_CUST_AVAILABILITY_LABEL     1043
#define IDC_CUST_AVAILABILITY_GROUPS    1031
#define IDC_CUST_MAILING_LABEL          1044
#define IDC_CUST_MAILING_LISTS          1032
// Says which store lists could not be loaded (empty when all were).
#define IDC_CUST_LOAD_STATUS            3100

// Products (template 3003).
#define IDD_PRODUCTS_PROPERTIES         3003
// Same values as the Customers ids for the same controls.
#define IDC_PROD_FROM_STORE             1038
#define IDC_PROD_FROM_QB                1039
#define IDC_PROD_FULL_SCAN              1075
#define IDC_PROD_RECREATE               1150
// Track cost has no Customers counterpart; its value 1076 is the display account numbers check box
// in Settings.
#define IDC_PROD_TRACK_COST             1076
#define IDC_PROD_RESOLUTION_LABEL       1078
#define IDC_PROD_RESOLUTION             1040
#define IDC_PROD_DIRECTION_LABEL        1098
#define IDC_PROD_DIRECTION              1097
#define IDC_PROD_SELECTIVE_LABEL        1080
#define IDC_PROD_SELECTIVE              1052
#define IDC_PROD_GROUPS_BOX             1041
#define IDC_PROD_PRICE_LABEL            1042
#define IDC_PROD_PRICE_GROUPS           1030
#define IDC_PROD_AVAILABILITY_LABEL     1043
#define IDC_PROD_AVAILABILITY_GROUPS    1031
// The accounts group box and its four account pickers, each listed with its label.
#define IDC_PROD_ACCOUNTS_BOX           1061
#define IDC_PROD_COGS_LABEL             1062
#define IDC_PROD_COGS                   1045
#define IDC_PROD_ASSET_LABEL            1063
#define IDC_PROD_ASSET                  1047
#define IDC_PROD_INCOME_LABEL           1064
#define IDC_PROD_INCOME                 1050
#define IDC_PROD_EXPENSE_LABEL          1065
#define IDC_PROD_EXPENSE                1053
#define IDC_PROD_TAX_BOX                1051
#define IDC_PROD_TAXABLE_LABEL          1073
#define IDC_PROD_TAXABLE                1070
#define IDC_PROD_NON_TAXABLE_LABEL      1072
#define IDC_PROD_NON_TAXABLE            1071
// Says which lists could not be loaded (empty when all were).
#define IDC_PROD_LOAD_STATUS            3101

// Fields (template 3004).
#define IDD_FIELDS_PROPERTIES           3004
// Add and Delete take 1008 and 1009, the values that the store list dialog gives its Add Store and
// Delete Store buttons.
#define IDC_FLD_ADD                     1008
#define IDC_FLD_DELETE                  1009
#define IDC_FLD_LIST                    1141
#define IDC_FLD_QB_FIELDS               1144
#define IDC_FLD_STORE_FIELDS            1145
#define IDC_FLD_UPDATE                  1147
#define IDC_FLD_VIEW                    1148
#define IDC_FLD_DIRECTION               1149
// 1150 is the timing control here, the recreate check box in Customers and Products, and the type
// control in Orders.
#define IDC_FLD_TIMING                  1150
#define IDC_FLD_DEFAULT                 1166
// Says which custom fields could not be loaded (empty when all were).
#define IDC_FLD_LOAD_STATUS             3102

// Orders (template 3005).
#define IDD_ORDERS_PROPERTIES           3005
// Orders uses 1038 and 1039 for controls other than the from-store and from-QuickBooks check boxes
// of Customers and Products.
#define IDC_ORD_SYNC                    1038
#define IDC_ORD_OUT_OF_SEQUENCE         1039
#define IDC_ORD_LAST_ORDER_LABEL        1074
#define IDC_ORD_LAST_ORDER              1051
#define IDC_ORD_MAPPING_BOX             1176
#define IDC_ORD_MAPPINGS                1141
#define IDC_ORD_METHOD_LABEL            1173
#define IDC_ORD_METHOD                  1172
#define IDC_ORD_TYPE_LABEL              1174
#define IDC_ORD_TYPE                    1150
#define IDC_ORD_ACCOUNT_LABEL           1175
#define IDC_ORD_ACCOUNT                 1151
#define IDC_ORD_MAP                     1170
// Delete is 1009, the same value as in the Fields dialog.
#define IDC_ORD_DELETE                  1009
#define IDC_ORD_INVOICES                1167
#define IDC_ORD_SALES_RECEIPTS          1169
#define IDC_ORD_SALES_ORDERS            1168
// Says which lists could not be loaded (empty when all were).
#define IDC_ORD_LOAD_STATUS             3103

// Order-document settings (template 3006).
#define IDD_INVOICE_SETTINGS            3006
#define IDC_INV_PREFIX_LABEL            1065
#define IDC_INV_PREFIX                  1046
#define IDC_INV_SALES_REP_LABEL         1066
#define IDC_INV_SALES_REP               1047
#define IDC_INV_CUSTOMER_LABEL          1076
#define IDC_INV_CUSTOMER                1097
#define IDC_INV_TERMS_BOX               1068
#define IDC_INV_TERMS_NONE              1056
#define IDC_INV_TERMS_FROM_STORE        1048
#define IDC_INV_TERMS_FIXED             1049
#define IDC_INV_TERMS_FIXED_LIST        1050
#define IDC_INV_SHIPPING_BOX            1069
#define IDC_INV_SHIPPING_NONE           1153
#define IDC_INV_SHIPPING_FROM_STORE     1055
#define IDC_INV_SHIPPING_FIXED          1057
#define IDC_INV_SHIPPING_FIXED_LIST     1058
#define IDC_INV_TAX_BOX                 1071
#define IDC_INV_TAX_BY_QB               1061
#define IDC_INV_TAX_LINE                1063
#define IDC_INV_LINE_TAX_LABEL          1094
#define IDC_INV_LINE_TAX                1064
#define IDC_INV_INVOICE_TAX_LABEL       1095
#define IDC_INV_INVOICE_TAX             1072
#define IDC_INV_LINE_ITEMS_BOX          1164
#define IDC_INV_SHIPPING_LINE           1152
#define IDC_INV_SHIPPING_ITEM_LABEL     1128
#define IDC_INV_SHIPPING_ITEM           1060
#define IDC_INV_OTHER_CHARGES           1154
#define IDC_INV_OTHER_ITEM_LABEL        1165
// 1075 is also the full scan check box in Customers and Products.
#define IDC_INV_OTHER_ITEM              1075
// Says which lists could not be loaded (empty when all were).
#define IDC_INV_LOAD_STATUS             3104
