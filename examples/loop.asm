; Пример исходного текста для irga5asm: цикл со счётчиком.
;
; Собрать:    irga5asm -o loop.txt loop.asm
; С метками:  irga5asm --symbols=loop.sym -o loop.txt loop.asm
; Обратно:    irga5dis --asm --symbols=loop.sym -o - loop.txt
;
; Команды пишутся так, как их пишет листинг irga5dis (docs/instructions.md);
; ";" начинает комментарий, "ИМЯ:" в начале строки - метка.

        CLR R01                 ; R01 = 0
        ADD #05, R01            ; R01 = 5: счётчик
loop:
        ADD X,Y                 ; тело цикла
        SOBZ R01 done           ; счётчик на единицу меньше; ноль - выход из цикла
        BR loop                 ; назад, к началу тела
done:
        END
