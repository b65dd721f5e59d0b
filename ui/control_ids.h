/* How other programs (the end-to-end driver, tests) find Lumo's windows and controls.
   Plain C, no Windows header needed.

   Top-level windows of lumo.exe:
     LUMO_CLASS_APPLICATION, title LUMO_APP_TITLE   zero-sized task-bar window, owner of both forms
     LUMO_CLASS_MAIN    main window; caption = archive title or LUMO_DEFAULT_CAPTION
     LUMO_CLASS_ABOUT, title LUMO_ABOUT_CAPTION     the about box (hidden until About is pressed)
     LUMO_CLASS_BOX     the boxes (see toolkit/window_names.h), owned by the active form
   Controls are found by GetDlgItem(parent, id); the ids are unique within each window, and the
   working-view controls are children of `panel`, not of the main window. */
#ifndef LUMO_UI_CONTROL_IDS_H
#define LUMO_UI_CONTROL_IDS_H

#include "toolkit/window_names.h"

#define LUMO_CLASS_MAIN L"Tfextract"
#define LUMO_CLASS_ABOUT L"Tabout"
#define LUMO_APP_TITLE L"Lumo 1.0"
#define LUMO_DEFAULT_CAPTION L"Lumo Archive 1.0"
#define LUMO_ABOUT_CAPTION L"About this archive"

/* Main window, idle view (children of the main window). */
#define LUMO_ID_TEXTE 101    /* "Static": the description */
#define LUMO_ID_LABEL1 102   /* "Static": "Extract to :" */
#define LUMO_ID_COMM 103     /* "Static": the run-after command */
#define LUMO_ID_REP 104      /* "Edit": the destination folder */
#define LUMO_ID_BUTTON1 105  /* "Button": "&Extract" */
#define LUMO_ID_BUTTON2 106  /* "Button": "&Cancel" */
#define LUMO_ID_BWEB 107     /* "Button": "&WEB" */
#define LUMO_ID_BPROPOS 108  /* "Button": "A&bout" */
#define LUMO_ID_CECRASER 109 /* "Button" (check box, always hidden) */
#define LUMO_ID_CEXEC 110    /* "Button" (check box): "Execute after extraction :" */
#define LUMO_ID_PANEL 111    /* LUMO_CLASS_CONTROL: the working view, hidden until Extract */

/* Working view (children of the panel). Bevel1 has no window of its own. */
#define LUMO_ID_LABEL7 113 /* "Static": "Extraction of file named :" */
#define LUMO_ID_LABEL2 114 /* "Static": "Extraction finished." */
#define LUMO_ID_LABEL4 115 /* "Static": "Close archive." */
/* The lamps, LUMO_CLASS_CONTROL: assistive tools read each as a read-only check box named as
   the label beside it, checked while lit. */
#define LUMO_ID_LED1 116   /* yellow, beside LUMO_ID_LABEL2 */
#define LUMO_ID_LED2 117   /* green, beside LUMO_ID_LABEL4 */
#define LUMO_ID_JAUGE 118  /* "msctls_progress32": 0..100, read with PBM_GETPOS */
#define LUMO_ID_GANIM 119  /* "SysAnimate32", painted by the program: the animated icon */
#define LUMO_ID_FICH 120   /* "Static", painted as a check box: the status line, file name */
#define LUMO_ID_PANEL1 121 /* LUMO_CLASS_CONTROL: covers the tick area of fich */

/* About box. */
#define LUMO_ID_TEX 201 /* "Static": the archive's about text */
#define LUMO_ID_ABOUT_LABEL1 202
#define LUMO_ID_LABEL3 204 /* "Static": the home page address */
#define LUMO_ID_MBOK 205   /* "Button": "&Ok" */

/* Exit codes: 0 for every ordinary end; 1 after the last-resort error box (the program could
   not read its own file when it started). */

#endif
