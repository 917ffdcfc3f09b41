; Цикл: тело выполняется, пока счётчик R01 не дойдёт до нуля.
; Собрать: irga5asm -o loop.txt loop.asm
        CLR R01                 ; R01 = 0
        ADD #05, R01            ; R01 = 5
loop:
        ADD X,Y                 ; тело цикла
        SOBZ R01 done           ; счётчик на единицу меньше; ноль - выход
        BR loop                 ; назад, к началу тела
done:
        END
