/* Layout constants of the form templates, in pixels (the forms apply template coordinates as
   pixels at creation). Read by the resource compiler and by the forms. */
#pragma once

#define BUTTON_W 75
#define BUTTON_H 23

/* TfTmp: outer 300 x 91 with a one-pixel border */
#define TMP_W 298
#define TMP_H 89

/* TfWizard: client 460 x 323; picture 125 x 250; notebook 321 x 275 */
#define WIZARD_W 460
#define WIZARD_H 323
#define WIZARD_PICTURE_X 8
#define WIZARD_PICTURE_Y 8
#define WIZARD_PICTURE_W 125
#define WIZARD_PICTURE_H 250
#define WIZARD_PAGE_X 139
#define WIZARD_PAGE_Y 0
#define WIZARD_PAGE_W 321
#define WIZARD_PAGE_H 275
#define WIZARD_RULE_Y 283
#define WIZARD_BUTTON_Y 292
#define WIZARD_BACK_X 210
#define WIZARD_NEXT_X 285
#define WIZARD_CANCEL_X 375

/* Inside a wizard page */
#define PAGE_X 8
#define PAGE_TEXT_W 305
#define HEADING_Y 8
#define HEADING_H 22

/* TfExists: client 488 x 127, five buttons of 90 x 23 */
#define EXISTS_W 488
#define EXISTS_H 127
#define EXISTS_BUTTON_W 90
#define EXISTS_BUTTON_Y 94
#define EXISTS_BUTTON_STEP 96

/* TfClose: client 367 x 139 */
#define CLOSE_W 367
#define CLOSE_H 139
#define CLOSE_BUTTON_Y 108

/* TfAbout: client 264 x 156 */
#define ABOUT_W 264
#define ABOUT_H 156

/* TfSelectFolder: client 282 x 297 */
#define SELDIR_W 282
#define SELDIR_H 297

/* TfProgress: client 392 x 118 */
#define PROGRESS_W 392
#define PROGRESS_H 118

/* The uninstaller's progress window: client 392 x 92; its report: client 460 x 300 */
#define UNPROGRESS_W 392
#define UNPROGRESS_H 92
#define UNREPORT_W 460
#define UNREPORT_H 300
#define UNREPORT_BUTTON_Y 266
