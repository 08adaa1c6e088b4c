;;; fnrenum.el --- Renumber the footnotes of the current buffer with fnrenum  -*- lexical-binding: t; -*-

;; Copyright 2026 The fnrenum Authors
;; Licensed under the Apache License, Version 2.0.
;; Keywords: text, wp
;; Version: 1.4.0
;; Package-Requires: ((emacs "27.1"))

;;; Commentary:

;; `fnrenum-buffer' renumbers the footnotes of the current buffer as it stands, unsaved edits
;; included, in one undo step, keeping point.  fnrenum's warnings go to the *fnrenum* buffer,
;; whose entries `next-error' (M-g n) visits at their line and column.  A buffer whose coding
;; system has DOS line ends is renumbered by its lines and keeps its line ends.
;;
;;   (require 'fnrenum)
;;   (global-set-key (kbd "C-c f") #'fnrenum-buffer)
;;
;; From a clone of the repository, Emacs 29 and later install it with fnrenum-eglot.el:
;;   (add-to-list 'package-vc-selected-packages '(fnrenum :lisp-dir "editors/emacs"))
;;   (package-vc-install-from-checkout "~/src/fnrenum" "fnrenum")
;; The programs are then found on `exec-path', or in the clone's build folder after
;; "make build".

;;; Code:

(require 'compile)

(defgroup fnrenum nil
  "Renumber the footnotes of plain-text documents."
  :group 'text)

(defconst fnrenum--directory
  (file-name-directory (file-truename (or load-file-name buffer-file-name default-directory)))
  "The folder this file was loaded from, taken as it loads: later, `load-file-name'
names whatever file is loading then.")

(defun fnrenum-program (name)
  "The program NAME: found on variable `exec-path', else built in the checkout.
The checkout's own is its build/NAME, where \"make build\" leaves it, when this
file is loaded from the checkout's editors/emacs folder.  NAME itself when
neither is there, so that the error names it."
  (or (executable-find name)
      (let ((built (expand-file-name (concat "../../build/" name) fnrenum--directory)))
        (and (file-executable-p built) built))
      name))

(defcustom fnrenum-command (fnrenum-program "fnrenum")
  "The fnrenum program: a name looked up in variable `exec-path', or a file name."
  :type 'string
  :group 'fnrenum)

(defconst fnrenum--warning-regexp
  "^\\(.+?\\):\\([0-9]+\\):\\([0-9]+\\): warning: "
  "A warning as fnrenum writes it: PATH:LINE:COLUMN: warning: TEXT.")

(define-compilation-mode fnrenum-warnings-mode "fnrenum"
  "Mode for the warnings of `fnrenum-buffer'."
  (setq-local compilation-error-regexp-alist '(fnrenum))
  (setq-local compilation-error-regexp-alist-alist
              `((fnrenum ,fnrenum--warning-regexp 1 2 3 1)))
  ;; fnrenum counts columns in bytes from 1; the warnings are given columns in characters
  ;; when they are copied here, and are read as such.
  (setq-local compilation-error-screen-columns nil)
  (setq-local compilation-first-column 1))

(defun fnrenum--coding (coding)
  "CODING with Unix line ends, for text sent to and read from fnrenum."
  (coding-system-change-eol-conversion (or coding 'utf-8) 'unix))

(defun fnrenum--char-column (line byte-column coding)
  "The character column of BYTE-COLUMN on LINE, both from 1, encoded in CODING."
  (save-excursion
    (goto-char (point-min))
    (forward-line (1- line))
    (let ((bytes 0) (column 1) (end (line-end-position)))
      (while (and (< bytes (1- byte-column)) (< (point) end))
        (setq bytes (+ bytes (length (encode-coding-string
                                      (char-to-string (following-char)) coding t))))
        (setq column (1+ column))
        (forward-char 1))
      column)))

(defun fnrenum--show-warnings (source text input)
  "Lists the warnings TEXT that fnrenum wrote for SOURCE, read from the file INPUT."
  (let* ((name (if (buffer-file-name source)
                   (file-name-nondirectory (buffer-file-name source))
                 (buffer-name source)))
         (directory (buffer-local-value 'default-directory source))
         (coding (fnrenum--coding (buffer-local-value 'buffer-file-coding-system source)))
         (lines (split-string text "\n" t))
         (buffer (get-buffer-create "*fnrenum*")))
    (with-current-buffer buffer
      (let ((inhibit-read-only t))
        (erase-buffer)
        (setq default-directory directory)
        ;; A first line of its own: next-error starts looking after it.
        (insert (format "fnrenum %s: %d warning%s\n" name (length lines)
                        (if (= (length lines) 1) "" "s")))
        (dolist (line lines)
          (setq line (string-replace input name line))
          (when (string-match fnrenum--warning-regexp line)
            (let ((number (string-to-number (match-string 2 line)))
                  (column (string-to-number (match-string 3 line))))
              (setq line (concat (substring line 0 (match-beginning 3))
                                 (number-to-string
                                  (with-current-buffer source
                                    (fnrenum--char-column number column coding)))
                                 (substring line (match-end 3))))))
          (insert line "\n"))
        (fnrenum-warnings-mode)
        (goto-char (point-min))))
    (setq next-error-last-buffer buffer)
    (unless noninteractive
      (display-buffer buffer))
    (length lines)))

;;;###autoload
(defun fnrenum-buffer ()
  "Renumber the footnotes of the current buffer with `fnrenum-command'.
The buffer is renumbered as it stands, in one undo step, and point
stays where it was.  fnrenum's warnings go to the *fnrenum* buffer
for `next-error'.  When fnrenum cannot run or fails, the buffer is
left as it was and the error is shown."
  (interactive)
  (let ((source (current-buffer))
        (coding (fnrenum--coding buffer-file-coding-system))
        (input (make-temp-file "fnrenum-"))
        (errors (make-temp-file "fnrenum-errors-"))
        (output (generate-new-buffer " *fnrenum-output*")))
    (unwind-protect
        (save-restriction
          ;; The whole buffer, not just what narrowing shows: the section may lie outside it.
          (widen)
          (let* ((status (fnrenum--run coding input output errors))
                 (text (fnrenum--read errors coding)))
            (unless (eql status 0)
              (user-error "fnrenum: %s failed; the buffer is unchanged: %s" fnrenum-command
                          (string-trim (string-replace
                                        input (buffer-name source)
                                        (if (stringp status) status
                                          (format "%s (exit status %s)" text status))))))
            (when (fnrenum--replace source output)
              ;; The warnings name the numbers of the text as it was: those of the text as it
              ;; now stands are fnrenum's on it.
              (with-current-buffer output (erase-buffer))
              (when (eql (fnrenum--run coding input output errors) 0)
                (setq text (fnrenum--read errors coding))))
            (let ((count (fnrenum--show-warnings source text input)))
              (message "fnrenum: renumbered, %s"
                       (if (= count 0) "no warnings"
                         (format "%d warning%s in *fnrenum*" count (if (= count 1) "" "s")))))))
      (delete-file input)
      (delete-file errors)
      (kill-buffer output))))

(defun fnrenum--run (coding input output errors)
  "Write the current buffer to INPUT in CODING and renumber it into OUTPUT.
fnrenum's standard error goes to the file ERRORS.  Return its exit
status, or a string saying why it could not run."
  (let ((coding-system-for-write coding))
    (write-region nil nil input nil 'silent))
  (condition-case failure
      (let ((coding-system-for-read coding))
        (call-process fnrenum-command nil (list output errors) nil input))
    (file-error (error-message-string failure))))

(defun fnrenum--read (file coding)
  "Return the text of FILE, decoded with CODING."
  (with-temp-buffer
    (let ((coding-system-for-read coding))
      (insert-file-contents file))
    (buffer-string)))

(defun fnrenum--replace (source output)
  "Replace the text of SOURCE with OUTPUT's where they differ, keeping point.
Return non-nil when they differed."
  (with-current-buffer output
    ;; fnrenum ends every line; a buffer without a final newline stays without one.
    (when (and (> (buffer-size) 0) (eq (char-before (point-max)) ?\n)
               (with-current-buffer source (not (eq (char-before (point-max)) ?\n))))
      (delete-region (1- (point-max)) (point-max))))
  (with-current-buffer source
    (unless (= (compare-buffer-substrings source nil nil output nil nil) 0)
      ;; Only digits change and lines stay lines, so point keeps its line and column even
      ;; where the digits under it changed.
      (let ((line (line-number-at-pos)) (column (current-column)))
        (replace-buffer-contents output)
        (goto-char (point-min))
        (forward-line (1- line))
        (move-to-column column)
        t))))

(provide 'fnrenum)

;;; fnrenum.el ends here
