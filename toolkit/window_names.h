/* How other programs (the end-to-end driver, tests) find the toolkit's own windows: class
   names, the boxes' captions and the ids inside the boxes. Plain C, no Windows header needed;
   the toolkit's code takes its values from here. */
#ifndef LUMO_TOOLKIT_WINDOW_NAMES_H
#define LUMO_TOOLKIT_WINDOW_NAMES_H

#define LUMO_CLASS_APPLICATION L"TApplication" /* the task-bar window, owner of every form */
#define LUMO_CLASS_CONTROL L"LumoControl"      /* panels and other self-painted controls */
#define LUMO_CLASS_BOX L"#32770"               /* the boxes: the system's dialog class */

/* The boxes, owned by the active form. */
#define LUMO_BOX_ERROR_CAPTION L"Erreur"         /* stop icon, IDOK "OK" */
#define LUMO_BOX_CONFIRM_CAPTION L"Confirmation" /* IDYES "&Oui" (default), IDNO "&Non" */
#define LUMO_BOX_PASSWORD_CAPTION L"This archive is password protected"
/* IDOK "OK", IDCANCEL "Annuler" */
/* Inside the boxes (buttons use IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7). */
#define LUMO_ID_BOX_ICON 0x20
#define LUMO_ID_BOX_TEXT 0x21  /* the message text */
#define LUMO_ID_BOX_ENTRY 0x22 /* the password entry (masked) */

#endif
